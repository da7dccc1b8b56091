/** An event's ticket tiers with their sales and rules, and its promo codes in the shorter form. */
import { mutationOptions, queryOptions, skipToken, useMutation, useQuery } from "@tanstack/react-query";
import { Trash2 } from "lucide-react";
import { pricingApi } from "../backend/index";
import type { BackendId } from "../backend/index";
import { Badge, badgePalette } from "../frame/badges";
import { SECOND_MS } from "../frame/durations";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { hasId } from "../frame/optional-id";
import type { OptionalId } from "../frame/optional-id";
import { Panel } from "../frame/panel";
import { promoCodesQuery } from "../frame/queries";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";
import { PromoCodeRow, usePromoCodeActions } from "./event-marketing-tab";

type TicketTier = Awaited<ReturnType<typeof pricingApi.getTiers>>[number];

const tiersKey = keyFamily<[OptionalId]>("tiers");

export const tiersQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: tiersKey.of(eventId),
    queryFn: hasId(eventId) ? () => pricingApi.getTiers(eventId) : skipToken,
    staleTime: 60 * SECOND_MS,
  });

const deleteTierMutation = (eventId: BackendId) =>
  mutationOptions({
    mutationFn: (tierId: BackendId) => pricingApi.deleteTier(eventId, tierId),
    onSuccess: () => invalidateQueries(tiersKey.of(eventId)),
  });

/** "12 sold · 0 rules", or "12 sold / 50 · 2 rules" with a capacity; "rules" stays plural. */
export function tierSummary(tier: TicketTier): string {
  const sold = typeof tier.soldCount === "number" ? tier.soldCount : 0;
  const capacity = typeof tier.capacity === "number" && tier.capacity > 0 ? ` / ${tier.capacity}` : "";
  const rules = Array.isArray(tier.pricingRules) ? tier.pricingRules.length : 0;
  return `${sold} sold${capacity} \u00b7 ${rules} rules`;
}

function TierRow({ tier, onDelete }: { tier: TicketTier; onDelete: () => void }) {
  const name = tier.name ?? "";
  const active = tier.isActive === true;
  return (
    <li className="flex items-center gap-3 px-4 py-3">
      <div className="min-w-0 flex-1">
        <p className="truncate font-medium text-white">{name}</p>
        <p className="text-sm text-slate-400">{tierSummary(tier)}</p>
      </div>
      <Badge colour={active ? badgePalette.emerald : badgePalette.grey}>{active ? "Active" : "Inactive"}</Badge>
      <button
        type="button"
        className="rounded-lg p-2 text-slate-400 hover:bg-white/[0.06]"
        aria-label={`Delete ${name}`}
        onClick={onDelete}
      >
        <Trash2 size={16} aria-hidden="true" />
      </button>
    </li>
  );
}

export function PricingTab({ eventId }: { eventId: BackendId }) {
  const tiers = useQuery(tiersQuery(eventId));
  const codes = useQuery(promoCodesQuery(eventId));
  const deleteTier = useMutation(deleteTierMutation(eventId));
  const actions = usePromoCodeActions(eventId);
  const tierList = Array.isArray(tiers.data) ? tiers.data : [];
  const codeList = Array.isArray(codes.data) ? codes.data : [];
  return (
    <div className="flex flex-col gap-6 p-6">
      <h1 className="text-xl font-semibold text-white">Pricing</h1>
      <Panel as="section" aria-labelledby="pricing-tiers">
        <h2 id="pricing-tiers" className="border-b border-white/10 px-4 py-3 text-sm font-semibold text-white">
          Ticket Tiers
        </h2>
        {tiers.isPending ? (
          <LoadingBlock />
        ) : tierList.length === 0 ? (
          <MessageBlock message="No tiers configured" />
        ) : (
          <ul className="divide-y divide-white/5">
            {tierList.map((tier, index) => (
              <TierRow
                key={String(tier.id ?? `row-${index}`)}
                tier={tier}
                onDelete={() => {
                  if (tier.id != null) deleteTier.mutate(tier.id);
                }}
              />
            ))}
          </ul>
        )}
      </Panel>
      <Panel as="section" aria-labelledby="pricing-promo-codes">
        <h2 id="pricing-promo-codes" className="border-b border-white/10 px-4 py-3 text-sm font-semibold text-white">
          Promo Codes
        </h2>
        {codes.isPending ? (
          <LoadingBlock />
        ) : codeList.length === 0 ? (
          <MessageBlock message="No promo codes" />
        ) : (
          <ul className="divide-y divide-white/5">
            {codeList.map((code, index) => (
              <PromoCodeRow
                key={String(code.id ?? `row-${index}`)}
                code={code}
                compact
                onToggle={() => actions.toggle(code)}
                onDelete={() => actions.remove(code)}
              />
            ))}
          </ul>
        )}
      </Panel>
    </div>
  );
}
