// CullWorkspace: the window's content. Start screen while there are no photos; otherwise the
// header, photo list, stage, inspector and control bar, with the loader and keyboard map.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, openQuietly } from "../bridge/invoke";
import { useLatestAnswer } from "../bridge/latest";
import { InspectorPanel } from "../inspector/InspectorPanel";
import { afterPaint } from "../platform/frames";
import { useAfterPaint } from "../platform/useAfterPaint";
import { ReviewScreen } from "../review/ReviewScreen";
import { readCaptureTimes } from "../session/captureTimes";
import { nextUndecided, openingPlace, parseView, positionAfterDecision } from "../session/filters";
import { buildPhotos, countDecisions, firstUndecided, undecidedCount } from "../session/photos";
import { openSavedSession, unsavedSession } from "../session/opening";
import { anyStars } from "../session/ratings";
import { useSaveIndicator } from "../session/saveIndicator";
import { SessionSaver } from "../session/saver";
import { markedOnDisk, restoreSidecarRatings, syncSavedSidecars } from "../session/sidecars";
import { useSessionStore } from "../session/store";
import type { Decision, IntakeItem, Removal } from "../session/types";
import { useCullingSettings } from "../settings/cullingSettings";
import { readPairSetting } from "../settings/pairing";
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
import { FilterBar, FilterEmpty } from "./FilterBar";
import { featureRequestUrl, listFolderItems } from "./intake";
import { decodePriority, PreviewLoader } from "./loader";
import { installCardShadows } from "./cardShadow";
import {
  HeadReadAhead,
  loadExifReader,
  type EarlyReading,
  readOrientation,
  rotationForOrientation,
  type Rotation,
} from "./orientation";
import { OpenNotices } from "./OpenNotices";
import { openRequestEvent, openRequestQueue } from "./openRequests";
import { PhotoList } from "./PhotoList";
import { ResumeBar } from "./ResumeBar";
import { Stage } from "./Stage";
import { StartScreen } from "./StartScreen";
import { useFilteredView } from "./useFilteredView";
import { noZoom, type ZoomState } from "./zoom";
import "../styles/workspace.css";

export type RawSupportStatus =
  { status: "checking" } | { status: "connected"; rawSupport: "full" | "embedded-jpeg-only" };

const flashMs = 180;
/** Previews kept around the current position; others are let go and made again on return. */
const keepBehind = 24;
const keepAhead = 8;
/** The longest a new session's first photo holds its neighbours' loads back. */
const neighboursWaitMs = 400;
/** The longest a slow first picture (a large RAW developed by dcraw) holds the capture times. */
const captureTimesWaitMs = 3000;
/** How often capture times read in the background reach the session (each time it renders). */
const captureTimesEveryMs = 1000;
/** How long the position rests before the list's rows ask for their own small pictures. */
const listRestMs = 400;
/** What N says when no photo shown is left undecided. */
export const everyPhotoDecided = "Every photo is decided";

export function CullWorkspace() {
  const photos = useSessionStore((s) => s.photos);
  const index = useSessionStore((s) => s.index);
  const generation = useSessionStore((s) => s.generation);
  const n = photos.length;
  const finished = n > 0 && index >= n;

  const [reviewOpen, setReviewOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [folderPath, setFolderPath] = useState<string | null>(null);
  // What the last opening had to say: paths it could not open, and notes on what it opened.
  const [notices, setNotices] = useState<string[]>([]);
  const [notes, setNotes] = useState<string[]>([]);
  const [flashId, setFlashId] = useState<FlashId | null>(null);
  const [rawSupport, setRawSupport] = useState<RawSupportStatus>({ status: "checking" });
  // The resumed session's bar, for the generation it was resumed in; the one-time notice.
  const [resumed, setResumed] = useState<{ generation: number; decided: number } | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  const saver = useMemo(
    () => new SessionSaver(invoke, (indicator) => useSaveIndicator.setState({ indicator })),
    [],
  );
  useEffect(
    () => useSessionStore.subscribe((state, previous) => saver.onChange(state, previous)),
    [saver],
  );
  useEffect(() => () => saver.end(), [saver]);
  const saveView = useCallback((text: string) => saver.saveView(text), [saver]);
  // The photos shown and moved through: the filter bar's filters over the order chosen.
  const view = useFilteredView(saveView);
  const { sequence, latestSequence, restoreFilter } = view;
  const rank = sequence.rankOf(index);

  // Rotation, orientation and zoom belong to one view of one photo: each is stored with the
  // key of the view it was set for, so a change of position or of photos resets them at once.
  const viewKey = `${generation}:${index}:${n}`;
  const viewKeyRef = useRef(viewKey);
  viewKeyRef.current = viewKey;
  const [turn, setTurn] = useState({ key: "", rotation: 0 as Rotation });
  const [orientedKey, setOrientedKey] = useState("");
  const [zoomEntry, setZoomEntry] = useState({ key: "", zoom: noZoom });
  const loader = useMemo(() => new PreviewLoader(invoke, () => useSessionStore.getState()), []);
  const heads = useMemo(() => new HeadReadAhead(invoke), []);
  // A RAW photo's orientation read ahead, when it has come in: the card then shows turned in
  // the same render as the key that moved to it, with no second render before its frame.
  const readAhead = photos[index]?.isRaw
    ? heads.known(photos[index], index, generation)
    : undefined;

  // The camera's turn (read from the file) plus the photographer's own, which the photo keeps.
  const ownTurn = photos[index]?.turn ?? 0;
  const cameraTurn =
    turn.key === viewKey
      ? turn.rotation
      : readAhead !== undefined
        ? rotationForOrientation(readAhead?.orientation)
        : 0;
  const rotation = ((cameraTurn + ownTurn) % 360) as Rotation;
  const zoom = zoomEntry.key === viewKey ? zoomEntry.zoom : noZoom;
  const decodedPicture = useCallback((url: string) => loader.decodedPicture(url), [loader]);

  const dcrawCheck = useLatestAnswer();
  // The EXIF reader (a script of 140 kB) is loaded, and the cards' shadow pictures are made,
  // while the start screen waits, not when the first photos need them: compiling the reader
  // then held their first card back by over 100 ms, and drawing the shadows and restyling the
  // page for them cost the first frames of a large folder as much again.
  useEffect(() => {
    const timer = setTimeout(() => {
      void loadExifReader().catch(() => undefined);
      installCardShadows();
    }, 500);
    return () => clearTimeout(timer);
  }, []);

  useEffect(() => {
    dcrawCheck.start().deliver(
      invoke("check_dcraw").catch(() => false),
      (full) =>
        setRawSupport({ status: "connected", rawSupport: full ? "full" : "embedded-jpeg-only" }),
    );
  }, [dcrawCheck]);

  // A new session's first photo loads alone: each load of a neighbour renders the whole
  // workspace again, which held a large folder's first card back. The neighbours start once
  // that card has painted, or after a while when its picture is slow to come.
  const [neighboursFor, setNeighboursFor] = useState(-1);
  // When the session's first card has painted (or could not be): the capture times wait for it.
  const firstPainted = useRef({ generation: -1, done: Promise.resolve() });
  // Prefetch pass: on every change of position, of the photos, or of the RAW support status.
  useEffect(() => {
    const generation = useSessionStore.getState().generation;
    loader.releaseOutside(index, keepBehind, keepAhead, sequence);
    if (neighboursFor !== generation) {
      const painted = loader.loadPreview(index, decodePriority(0)).then(afterPaint);
      if (firstPainted.current.generation !== generation) {
        firstPainted.current = { generation, done: painted.catch(() => {}) };
      }
      const waited = new Promise((resolve) => setTimeout(resolve, neighboursWaitMs));
      void Promise.race([painted, waited]).then(() => setNeighboursFor(generation));
      return;
    }
    loader.prefetch(index, sequence);
    loader.lookAhead(index, sequence);
    heads.readAround(photos, index, generation, sequence);
  }, [loader, heads, index, photos, sequence, rawSupport, neighboursFor]);

  // The capture times are read in the background once the first photo has painted: each chunk
  // that comes in renders the workspace again, which would hold a large folder's first card back.
  const timesReadFor = useRef(-1);
  useEffect(() => {
    const first = firstPainted.current;
    if (first.generation !== generation || timesReadFor.current === generation) return;
    timesReadFor.current = generation;
    const stillWanted = () => useSessionStore.getState().generation === generation;
    const slowPicture = new Promise((resolve) => setTimeout(resolve, captureTimesWaitMs));
    void Promise.race([first.done, slowPicture]).then(() => {
      if (!stillWanted()) return;
      return readCaptureTimes({
        invoke,
        folderPath: saver.savedFolder,
        photos: useSessionStore.getState().photos,
        deliver: (times) => useSessionStore.getState().setCaptureTimes(generation, times),
        stillWanted,
        deliverEveryMs: captureTimesEveryMs,
      });
    });
  }, [neighboursFor, generation, saver]);

  // Until the user acts, the session stays at its opening place as the order changes: as the
  // capture times come in, the first undecided photo in capture order becomes current.
  const opening = useRef({ generation: -1, index: -1, acted: false });
  useEffect(() => {
    const state = useSessionStore.getState();
    const place = opening.current;
    if (place.generation !== state.generation) {
      opening.current = { generation: state.generation, index: state.index, acted: false };
      return;
    }
    place.acted ||= state.index !== place.index || state.history.length > 0;
    if (place.acted || useCullingSettings.getState().order !== "capture") return;
    const first = openingPlace(state.photos, sequence);
    if (first === null || first === state.index) return;
    place.index = first;
    state.browse(first);
  }, [sequence, index]);

  // Orientation reading for the current photo; a newer view abandons it.
  useEffect(() => {
    const key = viewKey;
    const { photos, generation } = useSessionStore.getState();
    const photo = photos[index];
    // Already known, and used by the render that made this view.
    if (photo?.isRaw && heads.known(photo, index, generation) !== undefined) return;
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
  // Places are ranks among the photos shown; a current photo the filters hide takes no action.
  const actionContext = useCallback((): ActionContext => {
    const session = useSessionStore.getState();
    const shown = latestSequence();
    const place = shown.rankOf(session.index);
    const count = shown.positions.length;
    return {
      index: place < 0 ? count : place,
      count,
      zoomed: keyState.current.zoomed,
      removed: Boolean(session.photos[session.index]?.removed) || place < 0,
      decide: (value) => {
        const { afterDecision } = useCullingSettings.getState();
        const next = positionAfterDecision(session.photos, shown, session.index, afterDecision);
        session.decide(value, next);
      },
      rate: session.rate,
      toggleLabel: session.toggleLabel,
      browse: (to) => session.browse(shown.positionAt(to)),
      undo: session.undo,
      rotate: (degrees) => session.rotate(session.index, degrees),
      resetZoom: () => setZoom(() => noZoom),
      nextUndecided: () => {
        const to = nextUndecided(session.photos, shown, session.index);
        if (to === null) setNotice(everyPhotoDecided);
        else session.browse(to);
      },
    };
  }, [setZoom, latestSequence]);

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

  // Counts the openings, so that a slow one overtaken by a newer one is dropped.
  const openings = useRef(0);
  const onFiles = useCallback(
    async (items: IntakeItem[], chosenFolder: string | null, openingNotes: string[] = []) => {
      // The pairing setting is read here, so a change applies from the next folder or files.
      const list = buildPhotos(items, { pairRawAndJpeg: readPairSetting() });
      if (list.length === 0) return;
      const opening = ++openings.current;
      let opened = unsavedSession(list);
      let early: EarlyReading | null = null;
      if (chosenFolder !== null) {
        // A folder's session is saved: its saved state comes back first. The first photo's
        // picture is made meanwhile; a session resumed further on simply does not use it.
        const first = list[0];
        if (first !== undefined) {
          loader.warm(first);
          early = heads.readEarly(first);
        }
        opened = await openSavedSession(invoke, chosenFolder, list);
        if (opening !== openings.current) return;
      }
      const { photos, start, decided, savedFolder } = opened;
      loader.clear();
      const store = useSessionStore.getState();
      store.setPhotos(photos, start);
      // Filed before the first render of the new session, which then uses it if it has come in.
      if (early !== null) {
        const now = useSessionStore.getState();
        heads.place(early, now.photos[now.index], now.index, now.generation);
      }
      saver.begin(savedFolder, opened.status);
      const generation = useSessionStore.getState().generation;
      // The saved decisions are the record: sidecars a quit left behind catch up once.
      if (savedFolder !== null) void syncSavedSidecars(generation);
      setResumed(decided > 0 ? { generation, decided } : null);
      setNotice(opened.notice);
      restoreFilter(parseView(opened.view));
      // The notices of an earlier opening never stay over this session.
      setNotices([]);
      setNotes(openingNotes);
      setReviewOpen(false);
      setFolderPath(chosenFolder);
    },
    [loader, saver, heads, restoreFilter],
  );

  // Open Folder's route after the dialog, and a folder's given at launch: the folder listed
  // anew, then a culling session of its photos. Answers the notices of why nothing opened, or
  // null.
  const openFolder = useCallback(
    async (folder: string): Promise<string[] | null> => {
      const listed = await listFolderItems(invoke, folder);
      if ("notices" in listed) return listed.notices;
      await onFiles(listed.items, folder, listed.notes);
      return null;
    },
    [onFiles],
  );
  // The start screen's Open Folder and Recent: why nothing opened is shown at once.
  const openFolderShowingWhy = useCallback(
    async (folder: string) => {
      const why = await openFolder(folder);
      if (why === null) return;
      setNotes([]);
      setNotices(why);
    },
    [openFolder],
  );

  // What launches asked to open: taken when the page starts, and whenever the window says
  // that another launch left a request.
  useEffect(() => {
    const takeRequests = openRequestQueue(invoke, {
      openFolder,
      openFiles: (items, folder) => {
        void onFiles(items, null);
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
    openings.current += 1;
    useSessionStore.getState().reset();
    loader.clear();
    saver.end();
    setResumed(null);
    setNotice(null);
    setNotices([]);
    setNotes([]);
    setFolderPath(null);
  }, [loader, saver]);

  const startFresh = useCallback(() => {
    // The sidecars this session rated get back what they held before.
    const rated = markedOnDisk(useSessionStore.getState().photos).flatMap((p) => p.filePath ?? []);
    saver.startFresh(() => useSessionStore.getState().startFresh());
    void restoreSidecarRatings(rated);
    setResumed(null);
  }, [saver]);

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
      if (state.generation !== session) return;
      state.markRemoved(positions, how);
      saver.markMoved(
        positions.flatMap((position) => state.photos[position] ?? []),
        how,
      );
    };
  }, [generation, saver]);

  const counts = useMemo(() => countDecisions(photos), [photos]);
  // The header, the photo list, the inspector and the control bar follow a frame behind the
  // stage, so that a move paints the next photo's card first, in a frame of its own. A new
  // session shows them at once.
  const live = useMemo(
    () => ({ generation, photos, index, counts, flashId, rotation, sequence }),
    [generation, photos, index, counts, flashId, rotation, sequence],
  );
  const painted = useAfterPaint(live);
  const panels = painted.generation === generation ? painted : live;
  const starsLine = useMemo(() => anyStars(panels.photos), [panels.photos]);
  const onSelect = useCallback(
    (position: number) => useSessionStore.getState().browse(position),
    [],
  );
  // The list's rows ask for their own small pictures once the position has rested a moment:
  // while the user culls, the backend's work goes to the previews ahead, and the loader gives
  // each loaded photo's row its picture anyway.
  const [settledAt, setSettledAt] = useState(-1);
  useEffect(() => {
    const timer = setTimeout(() => setSettledAt(index), listRestMs);
    return () => clearTimeout(timer);
  }, [index]);
  // The end panel counts every undecided photo; it goes to one shown where there is one.
  const goToUndecided = useCallback(() => {
    const session = useSessionStore.getState();
    const shown = latestSequence();
    session.browse(
      nextUndecided(session.photos, shown, shown.total) ?? firstUndecided(session.photos),
    );
  }, [latestSequence]);
  // The resume bar tells how far a resumed session had come; once every photo is decided it
  // has nothing left to say.
  const allDecided = n > 0 && undecidedCount(photos) === 0;
  useEffect(() => {
    if (allDecided) setResumed(null);
  }, [allDecided]);
  const openSettings = useCallback(() => setSettingsOpen(true), []);
  const openReview = useCallback(() => setReviewOpen(true), []);
  const requestFeature = useCallback(() => openQuietly({ url: featureRequestUrl }), []);
  const settings = settingsOpen && <SettingsPanel onClose={() => setSettingsOpen(false)} />;
  const dismissNotices = () => {
    setNotices([]);
    setNotes([]);
  };

  if (n === 0) {
    return (
      <>
        <StartScreen
          onFiles={(items, folder) => void onFiles(items, folder)}
          onOpenFolder={openFolderShowingWhy}
          onOpenSettings={openSettings}
        />
        {settings}
        <OpenNotices notices={notices} notes={notes} onDismiss={dismissNotices} />
      </>
    );
  }

  const current = finished ? undefined : photos[index];
  // A filter that lets nothing through shows no photo's caption or details.
  const captioned = view.empty ? undefined : panels.photos[panels.index];
  const panelRank = panels.sequence.rankOf(panels.index);
  const panelPlace = panelRank < 0 ? panels.sequence.positions.length : panelRank;
  const panelCount = panels.sequence.positions.length;
  const inspected = finished ? undefined : captioned;
  const oriented =
    current === undefined || !current.isRaw || orientedKey === viewKey || readAhead !== undefined;
  return (
    <div className="ws" data-testid="workspace">
      <Header
        index={panelPlace}
        count={panelCount}
        filteredFrom={view.filtering ? panels.photos.length : null}
        counts={panels.counts}
        onNewSession={newSession}
        onOpenReview={openReview}
        onRequestFeature={requestFeature}
        onOpenSettings={openSettings}
      />
      {resumed?.generation === generation && (
        <ResumeBar
          decided={resumed.decided}
          count={n}
          currentlyDecided={counts.keep + counts.delete + counts.star}
          onStartFresh={startFresh}
        />
      )}
      <OpenNotices notices={notices} notes={notes} onDismiss={dismissNotices} placement="bar" />
      {notice !== null && (
        <div className="ws-notice" data-testid="session-notice" role="status">
          <span>{notice}</span>
          <button
            type="button"
            className="ws-notice__close"
            aria-label="Dismiss"
            onClick={() => setNotice(null)}
          >
            ×
          </button>
        </div>
      )}
      <div className="ws-body">
        <div className="ws-side">
          <FilterBar filter={view.filter} counts={view.counts} onChange={view.changeFilter} />
          <PhotoList
            photos={panels.photos}
            shown={panels.sequence.positions}
            index={panels.index}
            counts={panels.counts}
            onSelect={onSelect}
            listedThumbs={neighboursFor === generation && settledAt === index}
          />
        </div>
        {view.empty ? (
          <FilterEmpty onShowAll={view.changeFilter} />
        ) : (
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
            onOpenReview={openReview}
            onGoToUndecided={goToUndecided}
            nextIndex={sequence.positionAt(rank + 1)}
            place={{
              index: rank < 0 ? sequence.positions.length : rank,
              count: sequence.positions.length,
            }}
          />
        )}
        <InspectorPanel photo={inspected ?? null} decodedPicture={decodedPicture} />
      </div>
      {captioned && (
        <ControlBar
          photo={captioned}
          index={panelPlace}
          count={panelCount}
          rotation={panels.rotation}
          flashId={panels.flashId}
          run={run}
          starsLine={starsLine}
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
    </div>
  );
}
