/** An event's promo codes, active ones apart from the switched-off ones, with copy, switch and delete. */
import { useMutation, useQuery } from "@tanstack/react-query";
import { Copy, Power, Trash2 } from "lucide-react";
import type { BackendId, pricingApi } from "../backend/index";
import { Badge, badgePalette } from "../frame/badges";
import { formatCents, formatLongDate } from "../frame/format";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { Panel } from "../frame/panel";
import { deletePromoCodeMutation, promoCodesQuery, togglePromoCodeMutation } from "../frame/queries";

const DOT = " \u00b7 ";

export type PromoCode = Awaited<ReturnType<typeof pricingApi.getPromoCodes>>[number];

/** "15% off" for a percentage; any other type is an amount of money in cents. */
export function discountText(code: PromoCode): string {
  const value = typeof code.discountValue === "number" ? code.discountValue : 0;
  return code.discountType === "percentage" ? `${value}% off` : formatCents(value);
}

/** "3 used", or "3 / 100 used" when the code has a limit. */
export function usageText(code: PromoCode): string {
  const used = typeof code.usedCount === "number" ? code.usedCount : 0;
  return typeof code.maxUses === "number" && code.maxUses > 0 ? `${used} / ${code.maxUses} used` : `${used} used`;
}

export interface PromoCodeRowProps {
  code: PromoCode;
  onToggle: () => void;
  onDelete: () => void;
  /** The shorter form: no "Public" badge and no expiry. */
  compact?: boolean;
}

export function PromoCodeRow({ code, onToggle, onDelete, compact = false }: PromoCodeRowProps) {
  const text = code.code ?? "";
  const active = code.isActive === true;
  const expiry = !compact && code.expiresAt != null ? `${DOT}Expires ${formatLongDate(code.expiresAt)}` : "";
  const button = "rounded-lg p-2 hover:bg-white/[0.06]";
  return (
    <li className="flex items-center gap-3 px-4 py-3">
      <div className="min-w-0 flex-1">
        <p className="flex items-center gap-2">
          <span className="font-mono font-bold text-white">{text}</span>
          {!compact && code.isPublic === true && <Badge colour={badgePalette.brand}>Public</Badge>}
        </p>
        <p className="text-sm text-slate-400">{`${discountText(code)}${DOT}${usageText(code)}${expiry}`}</p>
      </div>
      <button
        type="button"
        className={`${button} text-slate-400`}
        aria-label={`Copy ${text}`}
        onClick={() => void navigator.clipboard?.writeText(text).catch(() => undefined)}
      >
        <Copy size={16} aria-hidden="true" />
      </button>
      <button
        type="button"
        className={`${button} ${active ? "text-emerald-400" : "text-slate-500"}`}
        aria-label={active ? `Switch ${text} off` : `Switch ${text} on`}
        aria-pressed={active}
        onClick={onToggle}
      >
        <Power size={16} aria-hidden="true" />
      </button>
      <button type="button" className={`${button} text-slate-400`} aria-label={`Delete ${text}`} onClick={onDelete}>
        <Trash2 size={16} aria-hidden="true" />
      </button>
    </li>
  );
}

/** The switch and delete of one event's codes; failures leave the list as it was. */
export function usePromoCodeActions(eventId: BackendId) {
  const toggle = useMutation(togglePromoCodeMutation(eventId));
  const remove = useMutation(deletePromoCodeMutation(eventId));
  return {
    toggle: (code: PromoCode) => {
      if (code.id != null) toggle.mutate({ codeId: code.id, isActive: code.isActive !== true });
    },
    remove: (code: PromoCode) => {
      if (code.id != null) remove.mutate(code.id);
    },
  };
}

function CodeGroup({
  title,
  headingClass,
  codes,
  actions,
}: {
  title: string;
  headingClass: string;
  codes: PromoCode[];
  actions: ReturnType<typeof usePromoCodeActions>;
}) {
  return (
    <Panel as="section" aria-label={title}>
      <h2 className={`border-b border-white/10 px-4 py-3 text-sm font-semibold ${headingClass}`}>{title}</h2>
      <ul className="divide-y divide-white/5">
        {codes.map((code, index) => (
          <PromoCodeRow
            key={String(code.id ?? `row-${index}`)}
            code={code}
            onToggle={() => actions.toggle(code)}
            onDelete={() => actions.remove(code)}
          />
        ))}
      </ul>
    </Panel>
  );
}

export function MarketingTab({ eventId }: { eventId: BackendId }) {
  const { data, isPending } = useQuery(promoCodesQuery(eventId));
  const actions = usePromoCodeActions(eventId);
  const codes = Array.isArray(data) ? data : [];
  const active = codes.filter((code) => code.isActive === true);
  const inactive = codes.filter((code) => code.isActive !== true);
  return (
    <div className="flex flex-col gap-6 p-6">
      <h1 className="text-xl font-semibold text-white">Marketing</h1>
      {isPending ? (
        <LoadingBlock />
      ) : codes.length === 0 ? (
        <MessageBlock message="No promo codes yet" />
      ) : (
        <>
          {active.length > 0 && (
            <CodeGroup
              title={`Active (${active.length})`}
              headingClass="text-emerald-400"
              codes={active}
              actions={actions}
            />
          )}
          {inactive.length > 0 && (
            <CodeGroup
              title={`Inactive (${inactive.length})`}
              headingClass="text-slate-400"
              codes={inactive}
              actions={actions}
            />
          )}
        </>
      )}
    </div>
  );
}
