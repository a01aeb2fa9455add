// Zoom and pan arithmetic of the stage. Offsets are measured from the stage centre.

export interface ZoomState {
  zoom: number;
  panX: number;
  panY: number;
}

export const noZoom: ZoomState = { zoom: 1, panX: 0, panY: 0 };

export const wheelOutFactor = 0.85;
export const wheelInFactor = 1.18;
export const maxZoom = 8;
export const doubleClickZoom = 2.5;

/** The pointer's offset from the centre of the given box. */
export function offsetFromCentre(
  clientX: number,
  clientY: number,
  box: { left: number; top: number; width: number; height: number },
): { x: number; y: number } {
  return { x: clientX - box.left - box.width / 2, y: clientY - box.top - box.height / 2 };
}

/** One wheel step about the pointer: the picture's point under the pointer stays there. */
export function wheelStep(state: ZoomState, x: number, y: number, deltaY: number): ZoomState {
  const factor = deltaY > 0 ? wheelOutFactor : wheelInFactor;
  const zoom = Math.min(maxZoom, Math.max(1, state.zoom * factor));
  if (zoom <= 1) {
    return noZoom;
  }
  const ratio = zoom / state.zoom;
  return { zoom, panX: x - (x - state.panX) * ratio, panY: y - (y - state.panY) * ratio };
}

/** A double-click toggles between 1 and 2.5, keeping the point under the pointer in place. */
export function doubleClickStep(state: ZoomState, x: number, y: number): ZoomState {
  return state.zoom > 1 ? noZoom : { zoom: doubleClickZoom, panX: -1.5 * x, panY: -1.5 * y };
}

export interface PanGesture {
  active: boolean;
  startX: number;
  startY: number;
  px: number;
  py: number;
}

export const idlePan: PanGesture = { active: false, startX: 0, startY: 0, px: 0, py: 0 };

export function panStart(state: ZoomState, x: number, y: number): PanGesture {
  return { active: true, startX: x, startY: y, px: state.panX, py: state.panY };
}

export function panMove(state: ZoomState, gesture: PanGesture, x: number, y: number): ZoomState {
  if (!gesture.active) {
    return state;
  }
  return {
    ...state,
    panX: gesture.px + (x - gesture.startX),
    panY: gesture.py + (y - gesture.startY),
  };
}

/** The zoom pill's figure: 1.003 shows as "100%". */
export function zoomPercent(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}

/** The CSS transform of the zoom view's picture: turned, then scaled, then moved. */
export function zoomTransform(state: ZoomState, rotation: number): string {
  return `translate(${state.panX}px, ${state.panY}px) scale(${state.zoom}) rotate(${rotation}deg)`;
}
