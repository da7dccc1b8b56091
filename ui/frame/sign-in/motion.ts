/** Web Animations used by the sign-in steps; purely visual, so missing support only drops the motion. */

/** Sideways offsets in pixels of the error shake. */
const SHAKE_OFFSETS = [0, -12, 12, -12, 12, -8, 8, -4, 4, 0];
export const SHAKE_MS = 500;

export function prefersReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

function canAnimate(element: Element | null): element is Element {
  return element !== null && typeof element.animate === "function";
}

export function shake(element: Element | null): void {
  if (!canAnimate(element) || prefersReducedMotion()) return;
  element.animate(
    SHAKE_OFFSETS.map((x) => ({ transform: `translateX(${x}px)` })),
    { duration: SHAKE_MS, easing: "ease-in-out" },
  );
}

export function fadeOut(element: Element | null, durationMs: number): void {
  if (!canAnimate(element)) return;
  element.animate([{ opacity: 1 }, { opacity: 0 }], { duration: durationMs, easing: "ease-out", fill: "forwards" });
}
