import { describe, expect, it } from "vitest";
import {
  formatCents,
  formatCompact,
  formatLongDate,
  formatPercent,
  formatRelativeTime,
  formatShortDate,
  seriesDelta,
} from "./format";

describe("formatCompact", () => {
  it.each([
    [999, "999"],
    [0, "0"],
    [1000, "1.0K"],
    [1500, "1.5K"],
    [999_950, "1000.0K"],
    [999_999, "1000.0K"],
    [1_250_000, "1.3M"],
    [2_000_000, "2.0M"],
    [12.3456, "12.346"],
    [-5000, "-5,000"],
  ])("%s gives %s", (value, text) => {
    expect(formatCompact(value)).toBe(text);
  });
});

describe("formatCents and formatPercent", () => {
  it.each([
    [0, "$0.00"],
    [5, "$0.05"],
    [123_450, "$1,234.50"],
    [-1200, "$-12.00"],
    [123_456_789, "$1,234,567.89"],
  ])("formatCents(%s) gives %s", (cents, text) => {
    expect(formatCents(cents)).toBe(text);
  });

  it.each([
    [12.345, "12.3%"],
    [1.25, "1.3%"],
    [-1.25, "-1.3%"],
    [12345.67, "12345.7%"],
    [0, "0.0%"],
  ])("formatPercent(%s) gives %s", (value, text) => {
    expect(formatPercent(value)).toBe(text);
  });
});

describe("dates", () => {
  // Vitest runs in the machine's zone; noon UTC is the same calendar day in every zone but the farthest.
  it.each([
    ["2026-03-30T12:00:00Z", "Mar 30", "Mar 30, 2026"],
    [Date.UTC(2025, 11, 1, 12), "Dec 1", "Dec 1, 2025"],
  ])("%s reads %s and %s", (input, short, long) => {
    expect(formatShortDate(input)).toBe(short);
    expect(formatLongDate(input)).toBe(long);
  });

  it("reads a date-only text as midnight UTC, shown in the local zone", () => {
    const expected = new Date(Date.UTC(2026, 2, 30)).toLocaleDateString("en-US", { month: "short", day: "numeric" });
    expect(formatShortDate("2026-03-30")).toBe(expected);
  });

  it("shows an unreadable date as nothing instead of throwing", () => {
    expect(formatShortDate("not a date")).toBe("");
    expect(formatRelativeTime("not a date")).toBe("");
  });

  const now = Date.UTC(2026, 2, 30, 12);
  const minutes = (count: number) => now - count * 60_000;
  it.each([
    ["a future date", now + 3_600_000, "Just now"],
    ["59 seconds ago", now - 59_000, "Just now"],
    ["1 minute ago", minutes(1), "1m ago"],
    ["59 minutes ago", minutes(59), "59m ago"],
    ["60 minutes ago", minutes(60), "1h ago"],
    ["23 h 59 min ago", minutes(23 * 60 + 59), "23h ago"],
    ["24 hours ago", minutes(24 * 60), "1d ago"],
    ["6 days 23 h ago", minutes(7 * 24 * 60 - 60), "6d ago"],
  ])("formatRelativeTime of %s", (_name, date, text) => {
    expect(formatRelativeTime(date, now)).toBe(text);
  });

  it("formatRelativeTime of exactly seven days ago is the short date", () => {
    const weekAgo = minutes(7 * 24 * 60);
    expect(formatRelativeTime(weekAgo, now)).toBe(formatShortDate(weekAgo));
  });
});

describe("seriesDelta", () => {
  it.each([
    [[1, 2, 3, 4, 5], "+166.7%", true],
    [[4, 2], "-50.0%", false],
    [[0, 0, 5, 5], "+100%", true],
    [[0, 0], "\u2014", true],
    [[7], "\u2014", true],
    [[], "\u2014", true],
    [[0, -3], "\u2014", false],
    [[2, 2, 2], "+0.0%", true],
    [[-4, -2], "-50.0%", false],
  ])("%j gives %s", (values, text, positive) => {
    expect(seriesDelta(values)).toEqual({ text, positive });
  });
});
