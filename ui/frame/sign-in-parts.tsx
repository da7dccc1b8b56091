/** Pieces both sign-in steps show. */
import type { CSSProperties, ReactNode } from "react";

/** The focus moves into a step this long after it is shown, once its entrance has mostly played. */
export const STEP_FOCUS_DELAY_MS = 400;
/** A success stays on screen this long before the flow moves on, so the user sees it. */
export const SUCCESS_PAUSE_MS = 800;

export function errorMessageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : "";
}

/** One element of a step that fades and rises in at its turn (seconds after the step appears). */
export function StepItem({ delay, className, children }: { delay: number; className?: string; children: ReactNode }) {
  return (
    <div className={`animate-sign-in-item ${className ?? ""}`} style={{ "--item-delay": `${delay}s` } as CSSProperties}>
      {children}
    </div>
  );
}

export function StepLogo() {
  return <img src="/images/tavelo-logo.png" alt="Tavelo" width={48} height={48} className="mx-auto size-12 rounded-xl" />;
}

export function Spinner({ size = 16 }: { size?: number }) {
  return (
    <span
      aria-hidden="true"
      className="inline-block shrink-0 animate-spin rounded-full border-2 border-current border-t-transparent"
      style={{ width: size, height: size }}
    />
  );
}
