/** The wizard's four steps in a row: earlier ones checked and reachable, later ones not yet. */
import { Check } from "lucide-react";

export const STEP_LABELS = ["Basic Info", "Date & Time", "Details", "Review"] as const;

export function StepBar({ current, onChoose }: { current: number; onChoose: (step: number) => void }) {
  return (
    <ol className="flex items-center justify-center gap-2">
      {STEP_LABELS.map((label, index) => {
        const step = index + 1;
        const tone =
          step === current
            ? "border-brand bg-brand/15 text-white"
            : step < current
              ? "border-emerald-500/40 text-emerald-300"
              : "border-white/10 text-quiet";
        return (
          <li key={label}>
            <button
              type="button"
              aria-current={step === current ? "step" : undefined}
              onClick={() => {
                if (step <= current) onChoose(step);
              }}
              className={`flex items-center gap-2 rounded-full border px-3 py-1.5 text-sm ${tone}`}
            >
              {step < current ? <Check size={14} aria-hidden="true" /> : <span aria-hidden="true">{step}</span>}
              {label}
            </button>
          </li>
        );
      })}
    </ol>
  );
}
