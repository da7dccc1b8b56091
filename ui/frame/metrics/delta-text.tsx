/** A trend text: emerald when the trend is positive, red otherwise. */
import type { SeriesDelta } from "../format";

export function DeltaText({ delta, className = "" }: { delta: SeriesDelta; className?: string }) {
  return (
    <span className={`text-xs font-medium ${delta.positive ? "text-emerald-400" : "text-red-400"} ${className}`}>
      {delta.text}
    </span>
  );
}
