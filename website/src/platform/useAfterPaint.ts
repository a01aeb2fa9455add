// A value that reaches its readers one painted frame late.

import { useEffect, useRef, useState } from "react";
import { afterPaint } from "./frames";

/**
 * `value` as it was when the window last painted: a new value (by identity) is handed on
 * only after the next paint. Parts of a screen that can follow a frame later read it, so
 * that the part the user waits for paints first, in a frame of its own. However often the
 * value changes, the latest one is handed on at every paint.
 */
export function useAfterPaint<T>(value: T): T {
  const [shown, setShown] = useState(value);
  const latest = useRef(value);
  latest.current = value;
  const waiting = useRef(false);

  useEffect(() => {
    if (waiting.current || Object.is(shown, value)) return;
    waiting.current = true;
    void afterPaint().then(() => {
      waiting.current = false;
      setShown(() => latest.current);
    });
  });

  return shown;
}
