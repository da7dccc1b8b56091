import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId, FieldRecord } from "./backend-records";

export interface TicketTier {
  id?: BackendId;
  name?: string | null;
  capacity?: number | null;
  soldCount?: number | null;
  isActive?: boolean | null;
  pricingRules?: unknown[] | null;
}

export interface PromoCode {
  id?: BackendId;
  code?: string | null;
  discountType?: string | null;
  discountValue?: number | null;
  maxUses?: number | null;
  usedCount?: number | null;
  isActive?: boolean | null;
  isPublic?: boolean | null;
  expiresAt?: string | number | null;
}

/** Ticket tiers, their pricing rules and the promo codes of one event. */
export const pricingApi = {
  getTiers: (eventId: BackendId) => apiClient.get<TicketTier[]>(apiPath`/api/events/${eventId}/pricing/tiers`),
  createTier: (eventId: BackendId, fields: FieldRecord) =>
    apiClient.post<TicketTier>(apiPath`/api/events/${eventId}/pricing/tiers`, fields),
  deleteTier: (eventId: BackendId, tierId: BackendId) =>
    apiClient.del(apiPath`/api/events/${eventId}/pricing/tiers/${tierId}`),
  createPricingRule: (eventId: BackendId, tierId: BackendId, fields: FieldRecord) =>
    apiClient.post(apiPath`/api/events/${eventId}/pricing/tiers/${tierId}/pricing`, fields),
  deletePricingRule: (eventId: BackendId, tierId: BackendId, ruleId: BackendId) =>
    apiClient.del(apiPath`/api/events/${eventId}/pricing/tiers/${tierId}/pricing/${ruleId}`),
  getPromoCodes: (eventId: BackendId) => apiClient.get<PromoCode[]>(apiPath`/api/events/${eventId}/promo-codes`),
  createPromoCode: (eventId: BackendId, fields: FieldRecord) =>
    apiClient.post<PromoCode>(apiPath`/api/events/${eventId}/promo-codes`, fields),
  deletePromoCode: (eventId: BackendId, codeId: BackendId) =>
    apiClient.del(apiPath`/api/events/${eventId}/promo-codes/${codeId}`),
  togglePromoCode: (eventId: BackendId, codeId: BackendId, isActive: boolean) =>
    apiClient.patch(apiPath`/api/events/${eventId}/promo-codes/${codeId}`, { isActive }),
} as const;
