/** The shared formatters: every view shows counts, money, percentages, dates and trends through these. */
import { MINUTE_MS } from "./durations";

/** A date as the backend hands it out: an ISO 8601 text or milliseconds since the epoch. */
export type DateInput = string | number | Date;

const SHORT_DATE = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric" });
const LONG_DATE = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" });
const DOLLARS = new Intl.NumberFormat("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

const MILLION = 1_000_000;
const THOUSAND = 1_000;

/**
 * One decimal, halves away from zero. toFixed rounds the exact binary value, so a half that a double
 * holds exactly (1.25) goes up, while 1.05, stored just below the half, goes down as written.
 */
function oneDecimal(value: number): string {
  return value.toFixed(1);
}

export function formatCompact(value: number): string {
  if (value >= MILLION) return `${oneDecimal(value / MILLION)}M`;
  if (value >= THOUSAND) return `${oneDecimal(value / THOUSAND)}K`;
  return value.toLocaleString(undefined, { maximumFractionDigits: 3 });
}

export function formatCents(cents: number): string {
  return `$${DOLLARS.format(cents / 100)}`;
}

export function formatPercent(percentage: number): string {
  return `${oneDecimal(percentage)}%`;
}

/** Date-only texts ("2026-03-30") parse as midnight UTC, as the Date constructor already reads them. */
function toDate(input: DateInput): Date | null {
  const date = input instanceof Date ? input : new Date(input);
  return Number.isNaN(date.getTime()) ? null : date;
}

// An unreadable date shows as nothing rather than throwing out of a view's render.
export function formatShortDate(input: DateInput): string {
  const date = toDate(input);
  return date === null ? "" : SHORT_DATE.format(date);
}

export function formatLongDate(input: DateInput): string {
  const date = toDate(input);
  return date === null ? "" : LONG_DATE.format(date);
}

export function formatRelativeTime(input: DateInput, now: number = Date.now()): string {
  const date = toDate(input);
  if (date === null) return "";
  const minutes = Math.floor((now - date.getTime()) / MINUTE_MS);
  if (minutes < 1) return "Just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  return SHORT_DATE.format(date);
}

export interface SeriesDelta {
  text: string;
  positive: boolean;
}

const NO_CHANGE = "\u2014";

function average(values: readonly number[]): number {
  return values.reduce((sum, value) => sum + value, 0) / values.length;
}

/** The trend of a period: the average of its later half against that of its earlier half. */
export function seriesDelta(values: readonly number[]): SeriesDelta {
  if (values.length < 2) return { text: NO_CHANGE, positive: true };
  const middle = Math.floor(values.length / 2);
  const earlier = average(values.slice(0, middle));
  const later = average(values.slice(middle));
  if (earlier === 0) return { text: later > 0 ? "+100%" : NO_CHANGE, positive: later >= 0 };
  const change = ((later - earlier) / earlier) * 100;
  const positive = change >= 0;
  return { text: `${positive ? "+" : ""}${oneDecimal(change)}%`, positive };
}
