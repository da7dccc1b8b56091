import type { CSSProperties, ReactNode } from "react";

/** One element of a sign-in step that fades and rises in at its turn (seconds after the step appears). */
export function StepItem({ delay, className, children }: { delay: number; className?: string; children: ReactNode }) {
  return (
    <div className={`animate-sign-in-item ${className ?? ""}`} style={{ "--item-delay": `${delay}s` } as CSSProperties}>
      {children}
    </div>
  );
}
