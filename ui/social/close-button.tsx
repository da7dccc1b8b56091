import { X } from "lucide-react";

/** The round X in a dialog's top right corner. */
export function CloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button
      type="button"
      aria-label="Close"
      onClick={onClose}
      className="flex size-8 shrink-0 items-center justify-center rounded-full bg-white/5 text-slate-300 hover:bg-white/10 hover:text-white"
    >
      <X size={16} aria-hidden="true" />
    </button>
  );
}
