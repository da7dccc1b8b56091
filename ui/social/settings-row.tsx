/** One line of the settings: an icon, a label, and a value or a chevron; a button when it does something. */
import { ChevronRight } from "lucide-react";
import type { LucideIcon } from "lucide-react";

export interface SettingsRowProps {
  icon: LucideIcon;
  label: string;
  value?: string;
  chevron?: boolean;
  onClick?: () => void;
}

export function SettingsRow({ icon: Icon, label, value, chevron = false, onClick }: SettingsRowProps) {
  const content = (
    <>
      <span className="flex size-7 shrink-0 items-center justify-center rounded-md bg-white/10 text-slate-300">
        <Icon size={14} aria-hidden="true" />
      </span>
      <span className="flex-1 text-left text-sm text-white">{label}</span>
      {value !== undefined && <span className="truncate text-xs text-slate-400">{value}</span>}
      {chevron && <ChevronRight size={15} aria-hidden="true" className="shrink-0 text-slate-400" />}
    </>
  );
  const layout = "flex w-full items-center gap-3 px-3 py-2.5";
  if (onClick === undefined) return <div className={layout}>{content}</div>;
  return (
    <button type="button" onClick={onClick} className={`${layout} hover:bg-white/5`}>
      {content}
    </button>
  );
}
