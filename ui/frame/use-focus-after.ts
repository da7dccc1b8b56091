import { useEffect } from "react";
import type { RefObject } from "react";

/** Puts the focus into an element a while after it is shown, once its entrance has settled. */
export function useFocusAfter(target: RefObject<HTMLElement | null>, delayMs: number): void {
  useEffect(() => {
    const timer = setTimeout(() => target.current?.focus(), delayMs);
    return () => clearTimeout(timer);
  }, [target, delayMs]);
}
