/** The counts under a blast: always how many it was sent to, then delivered and failed when known. */
import type { textBlastsApi } from "../backend/index";

export type TextBlast = Awaited<ReturnType<typeof textBlastsApi.getCrossEventBlasts>>[number];

export function BlastCounts({ blast }: { blast: TextBlast }) {
  const delivered = blast.deliveredCount;
  const failed = blast.failedCount ?? 0;
  return (
    <span className="flex gap-3 text-xs">
      <span className="text-quiet">{blast.recipientCount ?? 0} sent</span>
      {delivered != null && <span className="text-emerald-400/80">{delivered} delivered</span>}
      {failed > 0 && <span className="text-red-400/80">{failed} failed</span>}
    </span>
  );
}
