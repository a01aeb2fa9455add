// Control bar under the stage: caption, the seven buttons with their flashes, and hints.

import type { ReactNode } from "react";
import type { Photo } from "../session/types";
import { captionLine } from "./format";
import {
  CheckIcon,
  ChevronLeftIcon,
  ChevronRightIcon,
  RotateLeftIcon,
  RotateRightIcon,
  StarIcon,
  TrashIcon,
} from "./icons";
import type { WorkspaceAction } from "./keyboard";

export type FlashId = "up" | "down" | "f" | "rotRight" | "rotLeft" | "next" | "prev";

export interface ControlBarProps {
  photo: Photo;
  index: number;
  count: number;
  rotation: number;
  flashId: FlashId | null;
  run: (action: WorkspaceAction) => void;
}

interface ButtonSpec {
  id: string;
  label: string;
  cap: string;
  flash: FlashId;
  action: WorkspaceAction;
  kind: "action" | "rotate" | "nav";
  icon: ReactNode;
}

const buttons: ButtonSpec[] = [
  {
    id: "delete",
    label: "Delete",
    cap: "↓",
    flash: "down",
    action: "delete",
    kind: "action",
    icon: <TrashIcon size={24} />,
  },
  {
    id: "star",
    label: "Favourite",
    cap: "F",
    flash: "f",
    action: "star",
    kind: "action",
    icon: <StarIcon size={24} />,
  },
  {
    id: "rotLeft",
    label: "Rotate L",
    cap: "[",
    flash: "rotLeft",
    action: "rotateLeft",
    kind: "rotate",
    icon: <RotateLeftIcon size={20} />,
  },
  {
    id: "rotRight",
    label: "Rotate R",
    cap: "]",
    flash: "rotRight",
    action: "rotateRight",
    kind: "rotate",
    icon: <RotateRightIcon size={20} />,
  },
  {
    id: "keep",
    label: "Keep",
    cap: "↑",
    flash: "up",
    action: "keep",
    kind: "action",
    icon: <CheckIcon size={24} strokeWidth={3} />,
  },
  {
    id: "prev",
    label: "Prev",
    cap: "←",
    flash: "prev",
    action: "previous",
    kind: "nav",
    icon: <ChevronLeftIcon size={20} />,
  },
  {
    id: "next",
    label: "Next",
    cap: "→",
    flash: "next",
    action: "next",
    kind: "nav",
    icon: <ChevronRightIcon size={20} />,
  },
];

export function ControlBar({ photo, index, count, rotation, flashId, run }: ControlBarProps) {
  const disabled = (id: string) =>
    (id === "prev" && index === 0) || (id === "next" && index >= count - 1);
  return (
    <footer className="ws-controls" data-testid="control-bar">
      <div className="ws-caption">
        <div className="ws-caption__name">{photo.file.name}</div>
        <div className="ws-caption__line" data-testid="caption-line">
          {captionLine(photo, rotation, index, count)}
        </div>
      </div>
      <div className="ws-buttons">
        {buttons.map((button) => (
          <div key={button.id} className="ws-button-cell">
            {button.id === "prev" && <div className="ws-divider" />}
            <div className="ws-button-column">
              <button
                type="button"
                className={`ws-button ws-button--${button.kind} ws-button--${button.id}${
                  flashId === button.flash ? " ws-button--lit" : ""
                }`}
                data-testid={`button-${button.id}`}
                aria-label={button.label}
                disabled={disabled(button.id)}
                onClick={() => run(button.action)}
              >
                {button.icon}
              </button>
              <span className="ws-button__label">{button.label}</span>
              <span className="ws-button__cap">{button.cap}</span>
            </div>
          </div>
        ))}
      </div>
      <div className="ws-hints">
        <span className="ws-hint">
          <span className="ws-hint__cap">←</span>
          <span className="ws-hint__cap">→</span>
          Browse
        </span>
        <button type="button" className="ws-hint ws-hint--undo" onClick={() => run("undo")}>
          <span className="ws-hint__cap">Z</span> Undo
        </button>
        <span className="ws-hint ws-hint--faint">Scroll to zoom · Double-click</span>
      </div>
    </footer>
  );
}
