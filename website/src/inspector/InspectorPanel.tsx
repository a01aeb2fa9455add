// Right-hand inspector column: histogram, clipping figures and EXIF summary of the current photo.

import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { invoke } from "../bridge/invoke";
import { useLatestAnswer } from "../bridge/latest";
import type { Photo } from "../session/types";
import "../styles/inspector.css";
import { labelHintText, ratingText } from "../session/sidecars";
import {
  fileNameOnly,
  loadExif,
  parseOffThePage,
  withCaptureText,
  withRating,
  type ExifInfo,
} from "./exif";
import {
  clipStats as computeClipStats,
  curvePath,
  formatPercent,
  histogramMax,
  OVEXP_WARNING,
  UNEXP_WARNING,
  type ClipStats,
  type Histogram,
} from "./histogram";
import { histogramFace, type MeasureOutcome } from "./histogramFace";
import { measurePreview, settled } from "./measure";
import { removalTexts } from "../culling/card";
import { markCurrent, markDone } from "./timing";

export type InspectedPhoto = Pick<Photo, "file" | "filePath" | "url" | "displayUrl" | "loading"> &
  Partial<Pick<Photo, "error" | "removed" | "sidecarHint" | "captureText">>;

export interface InspectorPanelProps {
  photo: InspectedPhoto | null | undefined;
  /** The picture at a preview url, already decoded, where the workspace has one. */
  decodedPicture?: (url: string) => HTMLImageElement | null;
}

function photoKey(photo: InspectedPhoto | null | undefined): string | null {
  return photo ? `${photo.filePath ?? ""}\u0000${photo.file.name}` : null;
}

function SectionHeader({ label }: { label: string }) {
  return (
    <div className="insp-header">
      <span>{label}</span>
    </div>
  );
}

interface Measured {
  histogram: Histogram;
  clip: ClipStats;
}

/**
 * Figures of the current preview, and how the last measurement ended; a measurement for an
 * older url is dropped.
 */
function useMeasurement(
  url: string | null,
  key: string | null,
  decodedPicture: InspectorPanelProps["decodedPicture"],
): { measured: Measured | null; outcome: MeasureOutcome | null } {
  const [measured, setMeasured] = useState<Measured | null>(null);
  const [outcome, setOutcome] = useState<MeasureOutcome | null>(null);
  const measurements = useLatestAnswer();
  useEffect(() => {
    const turn = measurements.start();
    if (url === null) {
      setMeasured(null);
      return;
    }
    if (key !== null) markDone(key, "urlAt");
    const measure = async (): Promise<Histogram | null> => {
      await settled();
      return turn.isLatest() ? measurePreview(url, decodedPicture?.(url) ?? null) : null;
    };
    turn.deliver(
      measure(),
      (histogram) => {
        if (histogram === null) return;
        setMeasured({ histogram, clip: computeClipStats(histogram) });
        setOutcome({ url, ok: true });
        if (key !== null) markDone(key, "histogramAt");
      },
      // A preview that cannot be read has no figures; an older photo's must not stay.
      () => {
        setMeasured(null);
        setOutcome({ url, ok: false });
      },
    );
  }, [url, key, decodedPicture, measurements]);
  return { measured, outcome };
}

interface ExifState {
  exif: ExifInfo | null;
  loading: boolean;
}

function useExif(photo: InspectedPhoto | null | undefined, key: string | null): ExifState {
  const [state, setState] = useState<ExifState>({ exif: null, loading: false });
  const readings = useLatestAnswer();
  const photoRef = useRef(photo);
  photoRef.current = photo;
  useEffect(() => {
    const turn = readings.start();
    const current = photoRef.current;
    if (key === null || !current) {
      setState({ exif: null, loading: false });
      return;
    }
    if (current.removed) {
      // The file is gone; its name is all there is to show.
      setState({ exif: fileNameOnly(current.file.name), loading: false });
      return;
    }
    setState({ exif: null, loading: true });
    const read = async (): Promise<ExifInfo | null> => {
      // Let the card paint its preview (and the user move on) before the head of the file
      // is read and parsed.
      await settled();
      if (!turn.isLatest()) return null;
      return loadExif(current, { invoke, parse: parseOffThePage });
    };
    turn.deliver(
      read(),
      (exif) => {
        setState({ exif, loading: false });
        markDone(key, "exifAt");
      },
      () => {
        setState({ exif: fileNameOnly(current.file.name), loading: false });
        markDone(key, "exifAt");
      },
    );
  }, [key, readings]);
  return state;
}

function HistogramView({ histogram }: { histogram: Histogram }) {
  const max = histogramMax(histogram);
  return (
    <div className="insp-hist" data-testid="histogram">
      <svg viewBox="0 0 256 88" preserveAspectRatio="none" className="insp-hist-svg">
        {[64, 128, 192].map((x) => (
          <line key={x} x1={x} x2={x} y1={0} y2={88} className="insp-grid" strokeWidth={0.6} />
        ))}
        <path
          d={curvePath(histogram.b, max)}
          fill="rgba(59, 130, 246, 0.30)"
          stroke="rgba(59, 130, 246, 0.75)"
          strokeWidth={0.8}
        />
        <path
          d={curvePath(histogram.g, max)}
          fill="rgba(34, 197, 94, 0.30)"
          stroke="rgba(34, 197, 94, 0.75)"
          strokeWidth={0.8}
        />
        <path
          d={curvePath(histogram.r, max)}
          fill="rgba(239, 68, 68, 0.30)"
          stroke="rgba(239, 68, 68, 0.75)"
          strokeWidth={0.8}
        />
      </svg>
      <div className="insp-hist-labels">
        <span>Shadows</span>
        <span>Mid</span>
        <span>Highlights</span>
      </div>
    </div>
  );
}

function ClipTable({ stats }: { stats: ClipStats }) {
  const rows = [
    ["R", "r", "insp-label-r"],
    ["G", "g", "insp-label-g"],
    ["B", "b", "insp-label-b"],
  ] as const;
  return (
    <table className="insp-clip" data-testid="clip-table">
      <thead>
        <tr>
          <th />
          <th>UnExp</th>
          <th>OvExp</th>
          <th>OE+Corr</th>
        </tr>
      </thead>
      <tbody>
        {rows.map(([letter, key, className]) => {
          const c = stats[key];
          return (
            <tr key={key}>
              <td className={`insp-clip-label ${className}`}>{letter}</td>
              <td className={c.unexp > UNEXP_WARNING ? "insp-warn" : "insp-value"}>
                {formatPercent(c.unexp)}
              </td>
              <td className={c.ovexp > OVEXP_WARNING ? "insp-warn" : "insp-value"}>
                {formatPercent(c.ovexp)}
              </td>
              <td className="insp-corr">{formatPercent(c.oecorr)}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function ExifBody({
  state,
  rating,
  label,
  captureText,
}: {
  state: ExifState;
  rating: string;
  label: string;
  captureText?: string | null;
}): ReactNode {
  if (state.loading && state.exif === null) {
    return (
      <div className="insp-exif-wait">
        <span className="spinner" style={{ width: 16, height: 16 }} />
      </div>
    );
  }
  if (state.exif === null) {
    return <div className="insp-exif-none">No EXIF data</div>;
  }
  const { summary, rows } = withRating(withCaptureText(state.exif, captureText), rating, label);
  return (
    <div className="insp-exif-list" data-testid="exif">
      {summary !== "" && (
        <div className="insp-exif-summary" title={summary} data-testid="exif-summary">
          {summary}
        </div>
      )}
      {rows.map((row) => (
        <div key={row.label} className="insp-exif-row">
          <span className="insp-exif-label">{row.label}</span>
          <span className="insp-exif-value" title={row.value}>
            {row.value}
          </span>
        </div>
      ))}
    </div>
  );
}

function InspectorPanelView({ photo, decodedPicture }: InspectorPanelProps) {
  const key = photoKey(photo);
  const keyRef = useRef<string | null>(null);
  if (keyRef.current !== key) {
    keyRef.current = key;
    if (key !== null) markCurrent(key);
  }
  // A preview's display copy holds far more pixels than the 400 × 400 sample and is the
  // picture the card shows; measuring it spares the web view a decode of the full preview.
  const removed = photo?.removed ?? null;
  const measuredUrl = removed ? null : (photo?.displayUrl ?? photo?.url ?? null);
  const { measured, outcome } = useMeasurement(measuredUrl, key, decodedPicture);
  const face = histogramFace(
    photo && { ...photo, error: photo.error ?? null },
    measuredUrl,
    measured !== null,
    outcome,
  );
  const exif = useExif(photo, key);

  return (
    <aside className="inspector" data-testid="inspector">
      <SectionHeader label="Raw Histogram" />
      {/* The address of the picture last measured, for the end-to-end tests to wait on. */}
      <div className="insp-hist-body" data-measured={outcome?.url}>
        {face.kind === "figures" && measured ? (
          <HistogramView histogram={measured.histogram} />
        ) : (
          <div className="insp-hist-empty" data-testid="histogram-empty">
            {face.kind === "spinner" ? (
              <span className="spinner" style={{ width: 20, height: 20 }} />
            ) : face.kind === "removed" ? (
              <span className="insp-faint">{removalTexts[face.how]}</span>
            ) : (
              <span className="insp-faint">No image loaded</span>
            )}
          </div>
        )}
      </div>
      <SectionHeader label="Exposure Stats" />
      <div className="insp-table-body">
        {face.kind === "figures" && measured ? (
          <ClipTable stats={measured.clip} />
        ) : (
          <div className="insp-table-empty insp-faint">—</div>
        )}
      </div>
      <SectionHeader label="EXIF" />
      <div className="insp-exif-body">
        <ExifBody
          state={exif}
          rating={ratingText(photo?.sidecarHint)}
          label={labelHintText(photo?.sidecarHint)}
          captureText={photo?.captureText}
        />
      </div>
    </aside>
  );
}

/** Renders again only when its props change: a key re-renders the stage, not the panels. */
export const InspectorPanel = memo(InspectorPanelView);
