/**
 * Brings the payment account's answers into one shape whatever the backend's field names. A
 * fallback is taken only when a field is missing or null: zero and empty values are real values.
 */
import { fieldOf } from "./json-fields";

const DEFAULT_CURRENCY = "usd";

/** Amounts are integer cents. */
export interface Money {
  amount: number;
  currency: string;
}

export interface Balance {
  available: Money[];
  pending: Money[];
}

export interface ExternalAccount {
  id?: string;
  object?: string;
  bank_name?: string | null;
  brand?: string | null;
  last4?: string | null;
  default_for_currency?: boolean | null;
}

export interface ExternalAccounts {
  data: ExternalAccount[];
  hasMore: boolean;
}

export interface Earning {
  id?: string | number;
  eventId?: string | number;
  eventName?: string | null;
  status?: string | null;
  createdAt?: string | number | null;
  grossAmount: number;
  platformFee: number;
  netAmount: number;
}

export interface Pagination {
  page: number;
  limit: number;
  total: number;
  totalPages: number;
}

export interface Earnings {
  earnings: Earning[];
  pagination: Pagination;
  summary: {
    totalGross: number;
    totalPlatformFees: number;
    pendingAmount: number;
    transferredAmount: number;
  };
}

/** The first of the named fields that is present and not null, else the fallback. */
function firstPresent<T>(record: unknown, names: readonly string[], fallback: T): T {
  for (const name of names) {
    const value = fieldOf(record, name);
    if (value !== undefined && value !== null) return value as T;
  }
  return fallback;
}

export function reshapeBalance(answer: unknown): Balance {
  const currency = firstPresent(answer, ["currency"], DEFAULT_CURRENCY);
  const amounts = (name: string): Money[] => {
    const value = fieldOf(answer, name);
    return Array.isArray(value) ? (value as Money[]) : [{ amount: (value ?? 0) as number, currency }];
  };
  return { available: amounts("available"), pending: amounts("pending") };
}

export function reshapeExternalAccounts(answer: unknown): ExternalAccounts {
  const inner = fieldOf(answer, "data");
  const data = Array.isArray(answer) ? answer : Array.isArray(inner) ? inner : [];
  return { data: data as ExternalAccount[], hasMore: firstPresent(answer, ["hasMore"], false) };
}

const DEFAULT_PAGINATION: Pagination = { page: 1, limit: 20, total: 0, totalPages: 0 };

const COPIED_EARNING_FIELDS = ["id", "eventId", "eventName", "status", "createdAt"] as const;

function copied(earning: unknown): Record<string, unknown> {
  return Object.fromEntries(COPIED_EARNING_FIELDS.map((name) => [name, fieldOf(earning, name)]));
}

export function reshapeEarnings(answer: unknown): Earnings {
  const listed = fieldOf(answer, "earnings");
  const earnings = (Array.isArray(listed) ? listed : []).map((earning: unknown): Earning => ({
    ...(copied(earning) as Pick<Earning, "id" | "eventId" | "eventName" | "status" | "createdAt">),
    grossAmount: firstPresent(earning, ["totalAmount", "grossAmount"], 0),
    platformFee: firstPresent(earning, ["platformFee"], 0),
    netAmount: firstPresent(earning, ["organizerAmount", "netAmount"], 0),
  }));
  const summary = fieldOf(answer, "summary");
  return {
    earnings,
    pagination: firstPresent(answer, ["pagination"], { ...DEFAULT_PAGINATION }),
    summary: {
      totalGross: firstPresent(summary, ["totalEarnings", "totalGross"], 0),
      totalPlatformFees: firstPresent(summary, ["totalPlatformFees"], 0),
      pendingAmount: firstPresent(summary, ["totalPending", "pendingAmount"], 0),
      transferredAmount: firstPresent(summary, ["totalTransferred", "transferredAmount"], 0),
    },
  };
}
