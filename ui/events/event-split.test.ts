import { describe, expect, it } from "vitest";
import type { EventSummary } from "../backend/index";
import { searchEvents, splitEvents } from "./event-split";

const NOW = Date.parse("2026-06-15T12:00:00Z");
const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const at = (offset: number) => new Date(NOW + offset).toISOString();

const names = (events: readonly EventSummary[]) => events.map((event) => event.name);

describe("splitting the events", () => {
  it.each([
    ["started yesterday, ends tomorrow", { startDate: at(-DAY), endDate: at(DAY) }, "upcoming"],
    ["no end, started an hour ago", { startDate: at(-HOUR) }, "past"],
    ["no end, starts now", { startDate: at(0) }, "upcoming"],
    ["ended a minute ago", { startDate: at(-DAY), endDate: at(-60_000) }, "past"],
    ["empty end, starts tomorrow", { startDate: at(DAY), endDate: "" }, "upcoming"],
    ["unreadable dates", { startDate: "soon", endDate: "later" }, "past"],
    ["no dates at all", {}, "past"],
    ["start in milliseconds, tomorrow", { startDate: NOW + DAY }, "upcoming"],
  ])("puts an event that %s under %s", (_case, dates, list) => {
    const split = splitEvents([{ name: "E", ...dates }], NOW);
    expect(split[list as "upcoming" | "past"]).toHaveLength(1);
  });

  it("orders upcoming events earliest first and past events latest first", () => {
    const events = [
      { name: "next month", startDate: at(30 * DAY) },
      { name: "last week", startDate: at(-7 * DAY) },
      { name: "tomorrow", startDate: at(DAY) },
      { name: "last year", startDate: at(-365 * DAY) },
      { name: "yesterday", startDate: at(-DAY) },
    ];
    const split = splitEvents(events, NOW);
    expect(names(split.upcoming)).toEqual(["tomorrow", "next month"]);
    expect(names(split.past)).toEqual(["yesterday", "last week", "last year"]);
  });
});

describe("searching the events", () => {
  const events: EventSummary[] = [
    { name: "Rooftop Jazz", location: "Carnegie Hall" },
    { name: "Hallway Sessions" },
    { name: "Harbour Night", location: "Pier 9" },
  ];

  it.each([
    ["hall", ["Rooftop Jazz", "Hallway Sessions"]],
    ["HALL", ["Rooftop Jazz", "Hallway Sessions"]],
    ["pier", ["Harbour Night"]],
    ["", ["Rooftop Jazz", "Hallway Sessions", "Harbour Night"]],
    ["nothing like it", []],
  ])("for %j finds %j on name or location", (text, found) => {
    expect(names(searchEvents(events, text))).toEqual(found);
  });
});
