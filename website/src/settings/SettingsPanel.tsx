// Settings panel along the right edge: theme, contact, about, RAW note.

import { useEffect, useState } from "react";
import { useEscape } from "../platform/escape";
import { invoke, openQuietly } from "../bridge/invoke";
import { useLatestAnswer } from "../bridge/latest";
import { platformText } from "../platform/wording";
import { markedOnDisk, writeDecisionsSoFar, writeSoFarQuestion } from "../session/sidecars";
import { useSessionStore } from "../session/store";
import "../styles/settings.css";
import { afterDecisionChoices, orderChoices, useCullingSettings } from "./cullingSettings";
import { readPairSetting, storePairSetting } from "./pairing";
import {
  readSidecarSettings,
  storeSidecarSettings,
  type SidecarName,
  type SidecarSettings,
} from "./sidecarSettings";
import { applyTheme, nextTheme, readStoredTheme, type Theme } from "./theme";

export interface SettingsPanelProps {
  onClose: () => void;
}

export const SUPPORT_EMAIL = "support@velmora.app";
export const DCRAW_PAGE = "https://formulae.brew.sh/formula/dcraw";

function SectionLabel({ children }: { children: string }) {
  return <div className="settings-section-label">{children}</div>;
}

/** The RAW + JPEG pairing switch; it is read when the next folder or files are opened. */
function PairSetting() {
  const [on, setOn] = useState(() => readPairSetting());
  function toggle() {
    storePairSetting(!on);
    setOn(!on);
  }
  return (
    <div className="settings-row settings-theme-row">
      <div>
        <div className="settings-row-title">Pair RAW + JPEG</div>
        <div className="settings-row-sub" data-testid="pair-note">
          Applies to the next folder or files opened
        </div>
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label="Pair RAW + JPEG"
        className={`settings-switch${on ? " is-on" : ""}`}
        onClick={toggle}
        data-testid="pair-switch"
      >
        <span className="settings-knob" />
      </button>
    </div>
  );
}

/** A setting with a few choices, one chosen at a time. */
function ChoiceSetting<T extends string>(props: {
  title: string;
  id: string;
  choices: readonly { value: T; text: string }[];
  chosen: T;
  onChoose: (value: T) => void;
}) {
  return (
    <div className="settings-row settings-choice-row">
      <div className="settings-row-title">{props.title}</div>
      <div className="settings-choices" role="radiogroup" aria-label={props.title}>
        {props.choices.map(({ value, text }) => (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={props.chosen === value}
            className={`settings-choice${props.chosen === value ? " is-selected" : ""}`}
            onClick={() => props.onChoose(value)}
            data-testid={`${props.id}-${value}`}
          >
            {text}
          </button>
        ))}
      </div>
    </div>
  );
}

/** "After a decision" and "Order": the workspace follows a change at once. */
function CullingChoices() {
  const { afterDecision, order, change } = useCullingSettings();
  return (
    <>
      <ChoiceSetting
        title="After a decision"
        id="after-decision"
        choices={afterDecisionChoices}
        chosen={afterDecision}
        onChoose={(value) => change({ afterDecision: value })}
      />
      <ChoiceSetting
        title="Order"
        id="order"
        choices={orderChoices}
        chosen={order}
        onChoose={(value) => change({ order: value })}
      />
    </>
  );
}

/** "0 B", "912 KB", "1.4 GB": a byte count as the settings show it. */
export function byteSizeText(bytes: number): string {
  const units = ["B", "KB", "MB", "GB", "TB"];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const figure = unit === 0 || value >= 100 ? Math.round(value).toString() : value.toFixed(1);
  return `${figure} ${units[unit]}`;
}

/** The preview cache's size as the row shows it: a figure, a pause, or what went wrong. */
type CacheState =
  | { kind: "reading" }
  | { kind: "size"; bytes: number }
  | { kind: "clearing" }
  | { kind: "failed"; text: string };

function cacheText(state: CacheState): string {
  switch (state.kind) {
    case "reading":
      return "…";
    case "clearing":
      return "Clearing…";
    case "size":
      return byteSizeText(state.bytes);
    case "failed":
      return state.text;
  }
}

function failureText(error: unknown): string {
  return error instanceof Error && error.message !== "" ? error.message : "Unavailable";
}

/** The row of the preview cache on disk: its size, and a button that empties it. */
function PreviewCacheRow() {
  const [state, setState] = useState<CacheState>({ kind: "reading" });
  const question = useLatestAnswer();
  useEffect(() => {
    question.start().deliver(
      invoke("preview_cache_info"),
      (info) => setState({ kind: "size", bytes: info.bytes }),
      (error) => setState({ kind: "failed", text: failureText(error) }),
    );
  }, [question]);
  const clear = () => {
    setState({ kind: "clearing" });
    question.start().deliver(
      invoke("preview_cache_clear"),
      (info) => setState({ kind: "size", bytes: info.bytes }),
      (error) => setState({ kind: "failed", text: failureText(error) }),
    );
  };
  const busy = state.kind === "reading" || state.kind === "clearing";
  return (
    <div className="settings-row settings-cache-row">
      <div>
        <div className="settings-row-title">Preview cache</div>
        <div className="settings-row-sub" data-testid="preview-cache-size">
          {cacheText(state)}
        </div>
      </div>
      <button
        type="button"
        className="settings-cache-clear"
        onClick={clear}
        disabled={busy}
        data-testid="preview-cache-clear"
      >
        Clear
      </button>
    </div>
  );
}

/**
 * "Write the N decisions made so far to sidecars?": "Write" writes them, "Only new decisions"
 * (and Escape) leaves them; the setting stays on either way.
 */
function WriteSoFarPrompt({
  count,
  onAnswer,
}: {
  count: number;
  onAnswer: (write: boolean) => void;
}) {
  // Escape answers it; the panel behind it stays open.
  useEscape(() => onAnswer(false));
  return (
    <div
      className="settings-prompt"
      role="alertdialog"
      aria-label="Write decisions so far"
      data-testid="sidecar-prompt"
    >
      <p className="settings-prompt-question">{writeSoFarQuestion(count)}</p>
      <div className="settings-prompt-buttons">
        <button
          type="button"
          className="settings-prompt-yes"
          autoFocus
          onClick={() => onAnswer(true)}
          data-testid="sidecar-prompt-write"
        >
          Write
        </button>
        <button
          type="button"
          className="settings-prompt-no"
          onClick={() => onAnswer(false)}
          data-testid="sidecar-prompt-new"
        >
          Only new decisions
        </button>
      </div>
    </div>
  );
}

export function SettingsPanel({ onClose }: SettingsPanelProps) {
  useEscape(onClose);
  const [theme, setTheme] = useState<Theme>(() => readStoredTheme());
  const [version, setVersion] = useState("");
  const [sidecars, setSidecars] = useState<SidecarSettings>(() => readSidecarSettings());

  // Turning the sidecars on with decisions made asks whether those go to sidecars too.
  const [askSoFar, setAskSoFar] = useState<number | null>(null);

  function changeSidecars(next: SidecarSettings) {
    setSidecars(next);
    storeSidecarSettings(next);
  }

  function toggleSidecars() {
    const turningOn = !sidecars.write;
    changeSidecars({ ...sidecars, write: turningOn });
    const decided = markedOnDisk(useSessionStore.getState().photos).length;
    setAskSoFar(turningOn && decided > 0 ? decided : null);
  }

  function answerSoFar(write: boolean) {
    setAskSoFar(null);
    if (write) writeDecisionsSoFar(useSessionStore.getState().photos);
  }

  const versionQuestion = useLatestAnswer();
  useEffect(() => {
    versionQuestion.start().deliver(invoke("get_app_version"), (text) => {
      if (typeof text === "string") setVersion(text);
    });
  }, [versionQuestion]);

  function toggleTheme() {
    const next = nextTheme(theme);
    setTheme(next);
    applyTheme(next);
  }

  const light = theme === "light";
  return (
    <div className="settings-overlay" data-testid="settings-panel">
      <div className="settings-scrim" onClick={onClose} data-testid="settings-scrim" />
      <aside className="settings-panel" role="dialog" aria-label="Settings">
        <header className="settings-header">
          <h2 className="settings-title">Settings</h2>
          <button type="button" className="settings-close" aria-label="Close" onClick={onClose}>
            <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
              <path
                d="M4 4l8 8M12 4l-8 8"
                stroke="currentColor"
                strokeWidth="2"
                strokeLinecap="round"
              />
            </svg>
          </button>
        </header>
        <div className="settings-body">
          <SectionLabel>Appearance</SectionLabel>
          <div className="settings-row settings-theme-row">
            <div>
              <div className="settings-row-title">Theme</div>
              <div className="settings-row-sub" data-testid="theme-label">
                {light ? "Light mode" : "Dark mode"}
              </div>
            </div>
            <button
              type="button"
              role="switch"
              aria-checked={light}
              aria-label="Light theme"
              className={`settings-switch${light ? " is-on" : ""}`}
              onClick={toggleTheme}
              data-testid="theme-switch"
            >
              <span className="settings-knob">{light ? "☀️" : "🌙"}</span>
            </button>
          </div>

          <SectionLabel>Culling</SectionLabel>
          <PairSetting />
          <CullingChoices />

          <SectionLabel>Other apps</SectionLabel>
          <div className="settings-row settings-theme-row">
            <div>
              <div className="settings-row-title">Write XMP sidecars</div>
              <div className="settings-row-sub">Ratings show up in other photo apps</div>
            </div>
            <button
              type="button"
              role="switch"
              aria-checked={sidecars.write}
              aria-label="Write XMP sidecars"
              className={`settings-switch${sidecars.write ? " is-on" : ""}`}
              onClick={toggleSidecars}
              data-testid="sidecar-switch"
            >
              <span className="settings-knob" />
            </button>
          </div>
          {askSoFar !== null && <WriteSoFarPrompt count={askSoFar} onAnswer={answerSoFar} />}
          <div className="settings-row settings-choice-row">
            <div className="settings-row-title">Sidecar name</div>
            <div className="settings-choices" role="radiogroup" aria-label="Sidecar name">
              {(["IMG_0001.xmp", "IMG_0001.CR2.xmp"] as SidecarName[]).map((name) => (
                <button
                  key={name}
                  type="button"
                  role="radio"
                  aria-checked={sidecars.name === name}
                  className={`settings-choice${sidecars.name === name ? " is-selected" : ""}`}
                  onClick={() => changeSidecars({ ...sidecars, name })}
                  data-testid={`sidecar-name-${name}`}
                >
                  {name}
                </button>
              ))}
            </div>
            <div className="settings-row-sub settings-choice-note" data-testid="sidecar-name-note">
              Photos sharing a name (IMG_0001.jpg, IMG_0001.png) each get IMG_0001.jpg.xmp
            </div>
          </div>

          <SectionLabel>Storage</SectionLabel>
          <PreviewCacheRow />

          <SectionLabel>Support</SectionLabel>
          <button
            type="button"
            className="settings-row settings-contact"
            onClick={() => openQuietly({ url: `mailto:${SUPPORT_EMAIL}` })}
          >
            <span className="settings-contact-text">
              <span className="settings-row-title">Contact support</span>
              <span className="settings-row-sub">{SUPPORT_EMAIL}</span>
            </span>
            <svg
              className="settings-arrow"
              width="16"
              height="16"
              viewBox="0 0 16 16"
              aria-hidden="true"
            >
              <path
                d="M3 8h10M9 4l4 4-4 4"
                fill="none"
                stroke="currentColor"
                strokeWidth="2"
                strokeLinecap="round"
                strokeLinejoin="round"
              />
            </svg>
          </button>

          <SectionLabel>About</SectionLabel>
          <div className="settings-about">
            <div className="settings-about-head">
              <div className="settings-badge">V</div>
              <div>
                <div className="settings-product">Velmora</div>
                <div className="settings-row-sub" data-testid="app-version">
                  v{version === "" ? "—" : version}
                </div>
              </div>
            </div>
            <p className="settings-about-text">
              Fast photo culling for photographers. Keep, delete, or star your shots without ever
              leaving the keyboard. All processing is local — your photos never leave your computer.
            </p>
          </div>

          <div className="settings-raw-note">
            <p>
              Full RAW decoding requires{" "}
              <a
                href={platformText(DCRAW_PAGE)}
                onClick={(e) => {
                  e.preventDefault();
                  openQuietly({ url: platformText(DCRAW_PAGE) });
                }}
              >
                dcraw
              </a>{" "}
              {platformText("(brew install dcraw).")}
            </p>
          </div>
        </div>
        <footer className="settings-footer">Velmora · local photo culling · no uploads</footer>
      </aside>
    </div>
  );
}
