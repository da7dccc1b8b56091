/** The money totals that every revenue view puts in its strip: gross, then fees, then net. */
import { formatCents } from "../format";
import { figure } from "./metric-series";
import type { StripTotal } from "./totals-strip";

export interface MoneyTotals {
  grossRevenue?: number | null;
  platformFees?: number | null;
  netRevenue?: number | null;
}

export function revenueTotals(totals: MoneyTotals | null | undefined): StripTotal[] {
  return [
    { label: "Gross", value: formatCents(figure(totals?.grossRevenue)) },
    { label: "Fees", value: formatCents(figure(totals?.platformFees)), tone: "text-red-400" },
    { label: "Net", value: formatCents(figure(totals?.netRevenue)), tone: "text-emerald-400" },
  ];
}
