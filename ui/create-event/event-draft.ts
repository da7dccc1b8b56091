/** The creation wizard's form state and the create request built from it. */
import type { BackendId, createEventApi } from "../backend/index";

type NewEvent = Parameters<typeof createEventApi.create>[0];

export interface EventDraft {
  name: string;
  description: string;
  /** Kept in the draft only: the create request has no field for it. */
  eventType: string;
  /** Local date and time as the picker gives it ("2026-03-30T19:00"), empty when unset. */
  startDate: string;
  endDate: string;
  location: string;
  /** 0 for no venue. */
  venueId: BackendId;
  isPublic: boolean;
  isPaid: boolean;
  /** 0 for unlimited. */
  maxCapacity: number;
  doorCoverPriceCents: number;
}

export const START_DRAFT: Readonly<EventDraft> = {
  name: "",
  description: "",
  eventType: "",
  startDate: "",
  endDate: "",
  location: "",
  venueId: 0,
  isPublic: true,
  isPaid: false,
  maxCapacity: 0,
  doorCoverPriceCents: 0,
};

/**
 * Dollars as typed, in whole cents, halves upward; an empty or unreadable box is 0. The amount
 * is rounded from its decimal text, not from its binary value, so 12.345 gives 1235 and not 1234.
 */
export function dollarsToCents(typed: string): number {
  const match = /^\s*(\d*)(?:\.(\d*))?\s*$/.exec(typed);
  if (match === null) {
    const value = Number(typed);
    return Number.isFinite(value) ? Math.floor(value * 100 + 0.5) : 0;
  }
  const whole = Number(match[1] === "" ? "0" : match[1]);
  const decimals = (match[2] ?? "").padEnd(3, "0");
  const cents = whole * 100 + Number(decimals.slice(0, 2));
  return Number(decimals.charAt(2)) >= 5 ? cents + 1 : cents;
}

/** The capacity box's text as a whole number; an empty box is 0 (unlimited). */
export function capacityOf(typed: string): number {
  const value = Number(typed);
  return typed.trim() === "" || !Number.isFinite(value) ? 0 : Math.trunc(value);
}

/** A local date-and-time as an ISO-8601 instant in UTC with milliseconds; empty for no date. */
export function localToUtc(local: string): string {
  if (local === "") return "";
  const date = new Date(local);
  return Number.isNaN(date.getTime()) ? "" : date.toISOString();
}

export const hasName = (draft: EventDraft) => draft.name.trim() !== "";

/** The backend refuses an event that ends before it starts; the Date & Time step says so first. */
export function endsBeforeStart(draft: EventDraft): boolean {
  const start = localToUtc(draft.startDate);
  const end = localToUtc(draft.endDate);
  return start !== "" && end !== "" && end < start;
}

export const canSubmit = (draft: EventDraft) => hasName(draft) && draft.startDate !== "" && !endsBeforeStart(draft);

/** The create request: optional fields left out when empty or 0; the two flags always sent. */
export function createBody(draft: EventDraft): NewEvent {
  const body: NewEvent = { name: draft.name };
  if (draft.description !== "") body.description = draft.description;
  body.startDate = localToUtc(draft.startDate);
  const end = localToUtc(draft.endDate);
  if (end !== "") body.endDate = end;
  if (draft.location !== "") body.location = draft.location;
  if (draft.venueId !== 0 && draft.venueId !== "0" && draft.venueId !== "") body.venueId = draft.venueId;
  body.isPublic = draft.isPublic;
  body.isPaid = draft.isPaid;
  if (draft.maxCapacity !== 0) body.maxCapacity = draft.maxCapacity;
  if (draft.doorCoverPriceCents !== 0) body.doorCoverPriceCents = draft.doorCoverPriceCents;
  return body;
}
