// CullWorkspace: the window's content. Start screen while there are no photos; otherwise the
// header, photo list, stage, inspector and control bar, with the loader and keyboard map.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, openQuietly } from "../bridge/invoke";
import { useLatestAnswer } from "../bridge/latest";
import { InspectorPanel } from "../inspector/InspectorPanel";
import { useAfterPaint } from "../platform/useAfterPaint";
import { ReviewScreen } from "../review/ReviewScreen";
import { buildPhotos, countDecisions } from "../session/photos";
import { useSessionStore } from "../session/store";
import type { Decision, IntakeItem, Removal } from "../session/types";
import { SettingsPanel } from "../settings/SettingsPanel";
import {
  actionForKey,
  actions,
  runAction,
  type ActionContext,
  type ActionName,
  type FlashId,
} from "./actions";
import { ControlBar } from "./ControlBar";
import { Header } from "./Header";
import { featureRequestUrl, listFolderItems } from "./intake";
import { PreviewLoader } from "./loader";
import { HeadReadAhead, readOrientation, type Rotation } from "./orientation";
import { OpenNotices } from "./OpenNotices";
import { openRequestEvent, openRequestQueue } from "./openRequests";
import { PhotoList } from "./PhotoList";
import { Stage } from "./Stage";
import { StartScreen } from "./StartScreen";
import { noZoom, type ZoomState } from "./zoom";
import "../styles/workspace.css";

export type RawSupportStatus =
  { status: "checking" } | { status: "connected"; rawSupport: "full" | "embedded-jpeg-only" };

const flashMs = 180;
/** Previews kept around the current position; others are let go and made again on return. */
const keepBehind = 24;
const keepAhead = 8;

export function CullWorkspace() {
  const photos = useSessionStore((s) => s.photos);
  const index = useSessionStore((s) => s.index);
  const generation = useSessionStore((s) => s.generation);
  const n = photos.length;
  const finished = n > 0 && index >= n;

  const [reviewOpen, setReviewOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [folderPath, setFolderPath] = useState<string | null>(null);
  const [notices, setNotices] = useState<string[]>([]);
  const [flashId, setFlashId] = useState<FlashId | null>(null);
  const [rawSupport, setRawSupport] = useState<RawSupportStatus>({ status: "checking" });

  // Rotation, orientation and zoom belong to one view of one photo: each is stored with the
  // key of the view it was set for, so a change of position or of photos resets them at once.
  const viewKey = `${generation}:${index}:${n}`;
  const viewKeyRef = useRef(viewKey);
  viewKeyRef.current = viewKey;
  const [turn, setTurn] = useState({ key: "", rotation: 0 as Rotation });
  const [orientedKey, setOrientedKey] = useState("");
  const [zoomEntry, setZoomEntry] = useState({ key: "", zoom: noZoom });
  const rotation: Rotation = turn.key === viewKey ? turn.rotation : 0;
  const zoom = zoomEntry.key === viewKey ? zoomEntry.zoom : noZoom;

  const loader = useMemo(() => new PreviewLoader(invoke, () => useSessionStore.getState()), []);
  const heads = useMemo(() => new HeadReadAhead(invoke), []);
  const decodedPicture = useCallback((url: string) => loader.decodedPicture(url), [loader]);

  const dcrawCheck = useLatestAnswer();
  useEffect(() => {
    dcrawCheck.start().deliver(
      invoke("check_dcraw").catch(() => false),
      (full) =>
        setRawSupport({ status: "connected", rawSupport: full ? "full" : "embedded-jpeg-only" }),
    );
  }, [dcrawCheck]);

  // Prefetch pass: on every change of position, of the photos, or of the RAW support status.
  useEffect(() => {
    loader.releaseOutside(index, keepBehind, keepAhead);
    loader.prefetch(index);
    loader.lookAhead(index);
    heads.readAround(photos, index, useSessionStore.getState().generation);
  }, [loader, heads, index, photos, rawSupport]);

  // Orientation reading for the current photo; a newer view abandons it.
  useEffect(() => {
    const key = viewKey;
    const { photos, generation } = useSessionStore.getState();
    const photo = photos[index];
    void readOrientation(
      photo,
      index,
      invoke,
      {
        isCurrent: () => viewKeyRef.current === key,
        setRotation: (value) => setTurn({ key, rotation: value }),
        setOrientedIndex: () => setOrientedKey(key),
      },
      heads.take(photo, index, generation),
    );
  }, [heads, viewKey, index]);

  const setZoom = useCallback((step: (state: ZoomState) => ZoomState) => {
    setZoomEntry((entry) => {
      const key = viewKeyRef.current;
      const from = entry.key === key ? entry.zoom : noZoom;
      const to = step(from);
      return to === from && entry.key === key ? entry : { key, zoom: to };
    });
  }, []);

  const flashTimer = useRef<number | undefined>(undefined);
  const flash = useCallback((id: FlashId) => {
    setFlashId(id);
    window.clearTimeout(flashTimer.current);
    flashTimer.current = window.setTimeout(() => setFlashId(null), flashMs);
  }, []);
  useEffect(() => () => window.clearTimeout(flashTimer.current), []);

  // What the actions see and change: the session as it is now, the view's turn and zoom.
  const keyState = useRef({ off: true, zoomed: false });
  keyState.current = { off: reviewOpen || settingsOpen || n === 0, zoomed: zoom.zoom > 1 };
  const actionContext = useCallback((): ActionContext => {
    const session = useSessionStore.getState();
    return {
      index: session.index,
      count: session.photos.length,
      zoomed: keyState.current.zoomed,
      decide: session.decide,
      browse: session.browse,
      undo: session.undo,
      rotate: (degrees) => {
        const key = viewKeyRef.current;
        setTurn((t) => ({
          key,
          rotation: (((t.key === key ? t.rotation : 0) + degrees) % 360) as Rotation,
        }));
      },
      resetZoom: () => setZoom(() => noZoom),
    };
  }, [setZoom]);

  const run = useCallback(
    (name: ActionName) => void runAction(actions[name], actionContext(), flash),
    [actionContext, flash],
  );

  // Keyboard map of the whole window.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const { off, zoomed } = keyState.current;
      if (off) return;
      const action = actionForKey(event, zoomed);
      if (action === null) return;
      event.preventDefault();
      runAction(action, actionContext(), flash);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [actionContext, flash]);

  const onFiles = useCallback(
    (items: IntakeItem[], chosenFolder: string | null) => {
      const list = buildPhotos(items);
      if (list.length === 0) return;
      loader.clear();
      useSessionStore.getState().setPhotos(list);
      setReviewOpen(false);
      setFolderPath(chosenFolder);
    },
    [loader],
  );

  // Open Folder's route after the dialog, and a folder's given at launch: the folder listed
  // anew, then a culling session of its photos. Answers why nothing opened, or null.
  const openFolder = useCallback(
    async (folder: string): Promise<string | null> => {
      const listed = await listFolderItems(invoke, folder);
      if ("reason" in listed) return listed.reason;
      onFiles(listed.items, folder);
      return null;
    },
    [onFiles],
  );

  // What launches asked to open: taken when the page starts, and whenever the window says
  // that another launch left a request.
  useEffect(() => {
    const takeRequests = openRequestQueue(invoke, {
      openFolder,
      openFiles: (items, folder) => {
        onFiles(items, null);
        // Photos from one folder: the review screen offers it for export and removal.
        setFolderPath(folder);
      },
      showNotices: setNotices,
    });
    const onRequest = () => void takeRequests();
    window.addEventListener(openRequestEvent, onRequest);
    onRequest();
    return () => window.removeEventListener(openRequestEvent, onRequest);
  }, [openFolder, onFiles]);

  const newSession = useCallback(() => {
    useSessionStore.getState().reset();
    loader.clear();
    setFolderPath(null);
  }, [loader]);

  // A drag decision applies only to the photo that was dragged.
  const decideFront = useMemo(() => {
    const position = index;
    const session = generation;
    return (decision: Decision) => {
      const state = useSessionStore.getState();
      if (state.index === position && state.generation === session) {
        runAction(actions[decision], actionContext());
      }
    };
  }, [index, generation, actionContext]);

  // Files the review screen moved to the Trash or deleted, in the session they belonged to.
  const onRemoved = useMemo(() => {
    const session = generation;
    return (positions: number[], how: Removal) => {
      const state = useSessionStore.getState();
      if (state.generation === session) state.markRemoved(positions, how);
    };
  }, [generation]);

  const counts = useMemo(() => countDecisions(photos), [photos]);
  // The header, the photo list, the inspector and the control bar follow a frame behind the
  // stage, so that a move paints the next photo's card first, in a frame of its own. A new
  // session shows them at once.
  const live = useMemo(
    () => ({ generation, photos, index, counts, flashId, rotation }),
    [generation, photos, index, counts, flashId, rotation],
  );
  const painted = useAfterPaint(live);
  const panels = painted.generation === generation ? painted : live;
  const onSelect = useCallback(
    (position: number) => useSessionStore.getState().browse(position),
    [],
  );
  const openSettings = useCallback(() => setSettingsOpen(true), []);
  const settings = settingsOpen && <SettingsPanel onClose={() => setSettingsOpen(false)} />;
  const openNotices = <OpenNotices notices={notices} onDismiss={() => setNotices([])} />;

  if (n === 0) {
    return (
      <>
        <StartScreen onFiles={onFiles} onOpenFolder={openFolder} onOpenSettings={openSettings} />
        {settings}
        {openNotices}
      </>
    );
  }

  const current = finished ? undefined : photos[index];
  const captioned = panels.photos[panels.index];
  const inspected = finished ? undefined : captioned;
  const oriented = current === undefined || !current.isRaw || orientedKey === viewKey;
  return (
    <div className="ws" data-testid="workspace">
      <Header
        index={panels.index}
        count={panels.photos.length}
        counts={panels.counts}
        onNewSession={newSession}
        onOpenReview={() => setReviewOpen(true)}
        onRequestFeature={() => openQuietly({ url: featureRequestUrl })}
        onOpenSettings={openSettings}
      />
      <div className="ws-body">
        <PhotoList
          photos={panels.photos}
          index={panels.index}
          counts={panels.counts}
          onSelect={onSelect}
        />
        <Stage
          photos={photos}
          index={index}
          viewKey={viewKey}
          rotation={rotation}
          oriented={oriented}
          zoom={zoom}
          counts={counts}
          setZoom={setZoom}
          onDecideFront={decideFront}
          run={run}
          onOpenReview={() => setReviewOpen(true)}
        />
        <InspectorPanel photo={inspected ?? null} decodedPicture={decodedPicture} />
      </div>
      {captioned && (
        <ControlBar
          photo={captioned}
          index={panels.index}
          count={panels.photos.length}
          rotation={panels.rotation}
          flashId={panels.flashId}
          run={run}
        />
      )}
      {reviewOpen && (
        <ReviewScreen
          photos={photos}
          folderPath={folderPath}
          onClose={() => setReviewOpen(false)}
          onRemoved={onRemoved}
          onReset={() => {
            newSession();
            setReviewOpen(false);
          }}
        />
      )}
      {settings}
      {openNotices}
    </div>
  );
}
