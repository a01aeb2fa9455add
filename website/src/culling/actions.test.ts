import { describe, expect, it } from "vitest";
import type { Decision } from "../session/types";
import {
  actionForKey,
  actions,
  controlBarOrder,
  runAction,
  type ActionContext,
  type ActionName,
  type FlashId,
  type WorkspaceAction,
} from "./actions";

const nameForKey = (key: string, metaKey: boolean, zoomed: boolean) =>
  actionForKey({ key, metaKey }, zoomed)?.name ?? null;

/** A workspace of `count` photos at `index`, recording what the actions did. */
function workspace(index: number, count: number, zoomed = false) {
  const done: string[] = [];
  const flashes: FlashId[] = [];
  const context: ActionContext = {
    index,
    count,
    zoomed,
    decide: (d: Decision) => void done.push(`decide ${d}`),
    rate: (stars) => void done.push(`rate ${stars}`),
    toggleLabel: (label) => void done.push(`label ${label}`),
    browse: (p: number) => void done.push(`browse ${p}`),
    undo: () => void done.push("undo"),
    rotate: (degrees) => void done.push(`rotate ${degrees}`),
    resetZoom: () => void done.push("resetZoom"),
  };
  const run = (name: ActionName) => runAction(actions[name], context, (id) => flashes.push(id));
  return { context, done, flashes, run };
}

describe("keyboard map", () => {
  it.each([
    ["ArrowLeft", false, "previous"],
    ["ArrowRight", false, "next"],
    ["ArrowUp", false, "keep"],
    ["ArrowDown", false, "delete"],
    ["f", false, "star"],
    ["F", false, "star"],
    [" ", false, "rotateRight"],
    ["]", false, "rotateRight"],
    ["[", false, "rotateLeft"],
    ["z", false, "undo"],
    ["Z", false, "undo"],
    ["z", true, null],
    ["ArrowRight", true, "next"],
    ["Escape", false, null],
    ["q", false, null],
  ])("%s (command %s) at zoom 1 runs %s", (key, metaKey, outcome) => {
    expect(nameForKey(key, metaKey, false)).toBe(outcome);
  });

  it.each([
    ["0", "stars0"],
    ["1", "stars1"],
    ["5", "stars5"],
    ["6", "labelRed"],
    ["7", "labelYellow"],
    ["8", "labelGreen"],
    ["9", "labelBlue"],
  ])("%s runs %s, also with Command held, as a decision key does", (key, outcome) => {
    expect(nameForKey(key, false, false)).toBe(outcome);
    expect(nameForKey(key, true, false)).toBe(outcome);
    expect(nameForKey("ArrowUp", true, false)).toBe("keep");
    expect(nameForKey(key, false, true)).toBeNull();
  });

  it("while zoomed only Escape does something", () => {
    expect(nameForKey("Escape", false, true)).toBe("resetZoom");
    expect(nameForKey("ArrowUp", false, true)).toBeNull();
  });

  it("gives every key of the table to exactly one action", () => {
    for (const action of Object.values(actions)) {
      for (const key of action.keys) {
        expect(actionForKey({ key, metaKey: false }, action.whileZoomed ?? false)).toBe(action);
      }
    }
  });

  it("refuses a key that two actions claim", () => {
    const clash: WorkspaceAction = { ...actions.star, name: "keep", keys: ["f"] };
    const table = [actions.star, clash, actions.next];
    expect(actionForKey({ key: "f", metaKey: false }, false, table)).toBeNull();
    expect(actionForKey({ key: "ArrowRight", metaKey: false }, false, table)).toBe(actions.next);
  });
});

describe("running actions", () => {
  it.each([
    ["keep", "up"],
    ["delete", "down"],
    ["star", "f"],
  ] as const)("%s flashes %s and decides while a photo is current", (name, flash) => {
    const ws = workspace(2, 5);
    expect(ws.run(name)).toBe(true);
    expect(ws.flashes).toEqual([flash]);
    expect(ws.done).toEqual([`decide ${name}`]);
  });

  it.each(["keep", "delete", "star"] as const)(
    "%s does nothing, not even a flash, once finished or without photos",
    (name) => {
      for (const ws of [workspace(5, 5), workspace(0, 0)]) {
        expect(ws.run(name)).toBe(false);
        expect(ws.flashes).toEqual([]);
        expect(ws.done).toEqual([]);
      }
    },
  );

  it.each(["keep", "delete", "star", "rotateLeft", "rotateRight"] as const)(
    "%s does nothing on a photo whose file was taken away, and its button shows it",
    (name) => {
      const ws = workspace(2, 5);
      ws.context.removed = true;
      expect(ws.run(name)).toBe(false);
      expect(ws.flashes).toEqual([]);
      expect(ws.done).toEqual([]);
      expect(actions[name].dimmed?.(ws.context)).toBe(true);
      ws.context.removed = false;
      expect(actions[name].dimmed?.(ws.context)).toBe(false);
    },
  );

  it.each([
    ["stars0", "rate 0"],
    ["stars3", "rate 3"],
    ["stars5", "rate 5"],
    ["labelRed", "label red"],
    ["labelBlue", "label blue"],
  ] as const)(
    "%s does %s on a current photo; never once finished, without photos, or on a removed one",
    (name, done) => {
      const ws = workspace(2, 5);
      expect(ws.run(name)).toBe(true);
      expect(ws.done).toEqual([done]);
      const removed = workspace(2, 5);
      removed.context.removed = true;
      for (const idle of [workspace(5, 5), workspace(0, 0), removed]) {
        expect(idle.run(name)).toBe(false);
        expect(idle.done).toEqual([]);
      }
    },
  );

  it.each(["next", "previous"] as const)("%s still browses past a removed photo", (name) => {
    const ws = workspace(2, 5);
    ws.context.removed = true;
    expect(ws.run(name)).toBe(true);
  });

  it("rotates by a quarter either way, also when finished", () => {
    const ws = workspace(5, 5);
    ws.run("rotateRight");
    ws.run("rotateLeft");
    expect(ws.flashes).toEqual(["rotRight", "rotLeft"]);
    expect(ws.done).toEqual(["rotate 90", "rotate 270"]);
  });

  it.each([
    // index, count, action, browsed to, button dimmed
    [0, 3, "next", ["browse 1"], false],
    [2, 3, "next", [], true],
    [3, 3, "next", [], true],
    [2, 3, "previous", ["browse 1"], false],
    [0, 3, "previous", [], true],
    [3, 3, "previous", ["browse 2"], false],
  ] as const)(
    "at %s of %s, %s flashes and does %j (its button dimmed: %s)",
    (index, count, name, done, dimmed) => {
      const ws = workspace(index, count);
      expect(ws.run(name)).toBe(true);
      expect(ws.flashes).toEqual([actions[name].flash]);
      expect(ws.done).toEqual(done);
      expect(actions[name].dimmed?.(ws.context)).toBe(dimmed);
    },
  );

  it("next and previous do nothing without photos", () => {
    const ws = workspace(0, 0);
    expect(ws.run("next")).toBe(false);
    expect(ws.run("previous")).toBe(false);
    expect(ws.flashes).toEqual([]);
    expect(ws.done).toEqual([]);
  });

  it("undo runs without a flash; a drag decides without one", () => {
    const ws = workspace(1, 3);
    ws.run("undo");
    runAction(actions.delete, ws.context);
    expect(ws.flashes).toEqual([]);
    expect(ws.done).toEqual(["undo", "decide delete"]);
  });

  it("Escape leaves the zoom only while zoomed", () => {
    expect(workspace(0, 3, false).run("resetZoom")).toBe(false);
    const zoomed = workspace(0, 3, true);
    expect(zoomed.run("resetZoom")).toBe(true);
    expect(zoomed.done).toEqual(["resetZoom"]);
  });

  it("puts every action with a button on the control bar once", () => {
    const withButton = Object.values(actions)
      .filter((a) => a.button)
      .map((a) => a.name);
    expect([...controlBarOrder].sort()).toEqual(withButton.sort());
  });
});
