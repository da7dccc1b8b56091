/** A headline figure: a small icon in its accent colour, the label, and the value in large type. */
import type { LucideIcon } from "lucide-react";
import { Panel } from "../panel";

export interface StatCardProps {
  label: string;
  value: string;
  icon: LucideIcon;
  accent: string;
}

export function StatCard({ label, value, icon: Icon, accent }: StatCardProps) {
  return (
    <Panel surface="raised" className="p-4">
      <div className="flex items-center gap-2 text-xs text-slate-400">
        <Icon size={14} style={{ color: accent }} aria-hidden="true" className="shrink-0" />
        <span>{label}</span>
      </div>
      <div data-stat={label} className="mt-2 text-2xl font-semibold text-white tabular-nums">
        {value}
      </div>
    </Panel>
  );
}
