import { Settings } from "lucide-react";

export function TopBar({ onSettings }: { onSettings: () => void }) {
  return (
    <header className="relative flex h-12 shrink-0 items-center justify-center border-b border-white/10">
      <button
        type="button"
        aria-label="Settings"
        onClick={onSettings}
        className="absolute left-4 flex size-8 items-center justify-center rounded-lg text-slate-500 hover:text-slate-200"
      >
        <Settings size={16} />
      </button>
      <img src="/images/tavelo-logo.png" alt="Tavelo" className="h-5 w-auto" />
    </header>
  );
}
