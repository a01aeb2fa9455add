// The workspace's actions by name: what each does, when it may run, its keys, its button and
// the control it lights. Keys, buttons, the stage's arrows and card drags all run an action
// through `runAction`, so a key and its button cannot drift apart.

import type { ReactElement } from "react";
import { labelNames, starsTitle } from "../session/ratings";
import type { ColorLabel, Decision } from "../session/types";
import {
  CheckIcon,
  ChevronLeftIcon,
  ChevronRightIcon,
  RotateLeftIcon,
  RotateRightIcon,
  StarIcon,
  TrashIcon,
  type IconProps,
} from "./icons";

export type ActionName =
  | "keep"
  | "delete"
  | "star"
  | "rotateRight"
  | "rotateLeft"
  | "next"
  | "previous"
  | "undo"
  | "resetZoom"
  | "nextUndecided"
  | StarsActionName
  | LabelActionName;

type Stars = 0 | 1 | 2 | 3 | 4 | 5;
type StarsActionName = `stars${Stars}`;
type LabelActionName = `label${Capitalize<ColorLabel>}`;

export type FlashId = "up" | "down" | "f" | "rotRight" | "rotLeft" | "next" | "prev";

/** Where the workspace stands, as the rules of the actions see it. */
export interface ActionState {
  index: number;
  count: number;
  zoomed: boolean;
  /** The current photo's file was moved to the Trash or deleted by this window. */
  removed?: boolean;
}

/** The state and the changes an action may make. */
export interface ActionContext extends ActionState {
  decide(decision: Decision): void;
  /** Gives the current photo that many stars; 0 clears them. */
  rate(stars: number): void;
  /** Sets the current photo's label, or takes it away when it has that one. */
  toggleLabel(label: ColorLabel): void;
  browse(position: number): void;
  undo(): void;
  /** Turns the current photo clockwise by `degrees` more. */
  rotate(degrees: 90 | 270): void;
  resetZoom(): void;
  /** Moves to the next undecided photo shown, or says that none is left. */
  nextUndecided?(): void;
}

export interface ActionButton {
  /** Names the button's test id and class. */
  id: string;
  kind: "action" | "rotate" | "nav";
  icon: (props: IconProps) => ReactElement;
  iconStrokeWidth?: number;
}

export interface WorkspaceAction {
  name: ActionName;
  label: string;
  /** Key hint shown under its button. */
  cap: string;
  /** `KeyboardEvent.key` values that run it. */
  keys: readonly string[];
  /** A key held with Command does not run it. */
  plainKeysOnly?: boolean;
  /** The only actions whose keys work while the photo is zoomed. */
  whileZoomed?: boolean;
  flash?: FlashId;
  button?: ActionButton;
  /** Whether the action runs at all: when it does, its control flashes. */
  enabled(state: ActionState): boolean;
  /** The button shows disabled; its key still flashes it and changes nothing. */
  dimmed?(state: ActionState): boolean;
  perform(context: ActionContext): void;
}

const decidable = (s: ActionState) => s.count > 0 && s.index < s.count && !s.removed;
const present = (s: ActionState) => !s.removed;
const isRemoved = (s: ActionState) => s.removed === true;
const hasPhotos = (s: ActionState) => s.count > 0;
const always = () => true;

/** What an action on the current photo shows: its texts, keys, flash and button. */
type PhotoActionFace = Pick<
  WorkspaceAction,
  "name" | "label" | "cap" | "keys" | "flash" | "button"
>;

/** An action on the current photo: its button is dimmed once the photo's file is gone. */
function onPhoto(
  face: PhotoActionFace,
  enabled: WorkspaceAction["enabled"],
  perform: WorkspaceAction["perform"],
): WorkspaceAction {
  return { ...face, enabled, dimmed: isRemoved, perform };
}

function decision(
  name: Decision,
  label: string,
  cap: string,
  keys: readonly string[],
  flash: FlashId,
  button: ActionButton,
): WorkspaceAction {
  return onPhoto({ name, label, cap, keys, flash, button }, decidable, (c) => c.decide(name));
}

/** A quarter turn of the current photo; its button is named as its flash. */
function rotation(
  face: Omit<PhotoActionFace, "button"> & { flash: FlashId },
  icon: ActionButton["icon"],
  degrees: 90 | 270,
): WorkspaceAction {
  const button: ActionButton = { id: face.flash, kind: "rotate", icon };
  return onPhoto({ ...face, button }, present, (c) => c.rotate(degrees));
}

/** A digit key giving the current photo its stars; it stays on the photo, as the stars show. */
function starsAction(stars: Stars): WorkspaceAction {
  const key = String(stars);
  const label = stars === 0 ? "No stars" : starsTitle(stars);
  return onPhoto({ name: `stars${stars}`, label, cap: key, keys: [key] }, decidable, (c) =>
    c.rate(stars),
  );
}

/** A digit key setting or taking away one colour label of the current photo. */
function labelAction(label: ColorLabel, key: string): WorkspaceAction {
  const name = labelNames[label];
  return onPhoto(
    { name: `label${name}` as LabelActionName, label: `${name} label`, cap: key, keys: [key] },
    decidable,
    (c) => c.toggleLabel(label),
  );
}

export const actions: Record<ActionName, WorkspaceAction> = {
  keep: decision("keep", "Keep", "↑", ["ArrowUp"], "up", {
    id: "keep",
    kind: "action",
    icon: CheckIcon,
    iconStrokeWidth: 3,
  }),
  delete: decision("delete", "Delete", "↓", ["ArrowDown"], "down", {
    id: "delete",
    kind: "action",
    icon: TrashIcon,
  }),
  star: decision("star", "Favourite", "F", ["f", "F"], "f", {
    id: "star",
    kind: "action",
    icon: StarIcon,
  }),
  rotateLeft: rotation(
    { name: "rotateLeft", label: "Rotate L", cap: "[", keys: ["["], flash: "rotLeft" },
    RotateLeftIcon,
    270,
  ),
  rotateRight: rotation(
    { name: "rotateRight", label: "Rotate R", cap: "]", keys: [" ", "]"], flash: "rotRight" },
    RotateRightIcon,
    90,
  ),
  previous: {
    name: "previous",
    label: "Prev",
    cap: "←",
    keys: ["ArrowLeft"],
    flash: "prev",
    button: { id: "prev", kind: "nav", icon: ChevronLeftIcon },
    enabled: hasPhotos,
    dimmed: (s) => s.index === 0,
    perform: (c) => {
      if (c.index > 0) c.browse(c.index - 1);
    },
  },
  next: {
    name: "next",
    label: "Next",
    cap: "→",
    keys: ["ArrowRight"],
    flash: "next",
    button: { id: "next", kind: "nav", icon: ChevronRightIcon },
    enabled: hasPhotos,
    dimmed: (s) => s.index >= s.count - 1,
    perform: (c) => {
      if (c.index < c.count - 1) c.browse(c.index + 1);
    },
  },
  undo: {
    name: "undo",
    label: "Undo",
    cap: "Z",
    keys: ["z", "Z"],
    plainKeysOnly: true,
    enabled: always,
    perform: (c) => c.undo(),
  },
  nextUndecided: {
    name: "nextUndecided",
    label: "Next undecided",
    cap: "N",
    keys: ["n", "N"],
    plainKeysOnly: true,
    enabled: hasPhotos,
    perform: (c) => c.nextUndecided?.(),
  },
  resetZoom: {
    name: "resetZoom",
    label: "Esc to exit",
    cap: "Esc",
    keys: ["Escape"],
    whileZoomed: true,
    enabled: (s) => s.zoomed,
    perform: (c) => c.resetZoom(),
  },
  stars0: starsAction(0),
  stars1: starsAction(1),
  stars2: starsAction(2),
  stars3: starsAction(3),
  stars4: starsAction(4),
  stars5: starsAction(5),
  labelRed: labelAction("red", "6"),
  labelYellow: labelAction("yellow", "7"),
  labelGreen: labelAction("green", "8"),
  labelBlue: labelAction("blue", "9"),
};

/** The buttons of the control bar, left to right. */
export const controlBarOrder: readonly ActionName[] = [
  "delete",
  "star",
  "rotateLeft",
  "rotateRight",
  "keep",
  "previous",
  "next",
];

export interface KeyLike {
  key: string;
  metaKey: boolean;
}

/**
 * The action a key-down runs, or null. While zoomed only the zoom's own keys count. A key
 * that more than one action claims runs none of them.
 */
export function actionForKey(
  event: KeyLike,
  zoomed: boolean,
  table: readonly WorkspaceAction[] = Object.values(actions),
): WorkspaceAction | null {
  const matching = table.filter(
    (action) =>
      (action.whileZoomed ?? false) === zoomed &&
      action.keys.includes(event.key) &&
      !(action.plainKeysOnly && event.metaKey),
  );
  return matching.length === 1 ? (matching[0] ?? null) : null;
}

/**
 * Runs an action when it is enabled: lights its control through `flash` (a card drag passes
 * none, as a drag decides without a flash), then performs it. True when it ran.
 */
export function runAction(
  action: WorkspaceAction,
  context: ActionContext,
  flash?: (id: FlashId) => void,
): boolean {
  if (!action.enabled(context)) return false;
  if (action.flash && flash) flash(action.flash);
  action.perform(context);
  return true;
}
