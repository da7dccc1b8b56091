import { describe, expect, it } from "vitest";
import {
  START_DRAFT,
  canSubmit,
  capacityOf,
  createBody,
  dollarsToCents,
  endsBeforeStart,
  localToUtc,
} from "./event-draft";
import type { EventDraft } from "./event-draft";

const draft = (change: Partial<EventDraft>): EventDraft => ({ ...START_DRAFT, ...change });

describe("the door cover in cents", () => {
  it.each([
    ["12.345", 1235],
    ["19.99", 1999],
    ["0.005", 1],
    ["0.004", 0],
    ["1.1", 110],
    ["20", 2000],
    [".5", 50],
    ["", 0],
    ["abc", 0],
    ["1e2", 10000],
  ])("reads %j dollars as %i cents", (typed, cents) => {
    expect(dollarsToCents(typed)).toBe(cents);
  });
});

describe("the capacity box", () => {
  it.each([
    ["", 0],
    ["250", 250],
    ["12.7", 12],
    ["x", 0],
  ])("reads %j as %i", (typed, capacity) => {
    expect(capacityOf(typed)).toBe(capacity);
  });
});

describe("the create request", () => {
  it.each<[string, Partial<EventDraft>, Record<string, unknown>]>([
    [
      "leaves out every empty optional field but always sends the two flags",
      { name: "Gig", startDate: "2026-03-30T19:00" },
      { name: "Gig", startDate: localToUtc("2026-03-30T19:00"), isPublic: true, isPaid: false },
    ],
    [
      "sends the name with its blanks and every field that has a value",
      {
        name: "  Gig",
        description: "Loud",
        eventType: "Concert",
        startDate: "2026-03-30T19:00",
        endDate: "2026-03-30T23:30",
        location: "Pier 7",
        venueId: 4,
        isPublic: false,
        isPaid: true,
        maxCapacity: 120,
        doorCoverPriceCents: 1235,
      },
      {
        name: "  Gig",
        description: "Loud",
        startDate: localToUtc("2026-03-30T19:00"),
        endDate: localToUtc("2026-03-30T23:30"),
        location: "Pier 7",
        venueId: 4,
        isPublic: false,
        isPaid: true,
        maxCapacity: 120,
        doorCoverPriceCents: 1235,
      },
    ],
    [
      "still sends a door cover kept while Paid Event was unticked",
      { name: "Gig", startDate: "2026-03-30T19:00", isPaid: false, doorCoverPriceCents: 500 },
      {
        name: "Gig",
        startDate: localToUtc("2026-03-30T19:00"),
        isPublic: true,
        isPaid: false,
        doorCoverPriceCents: 500,
      },
    ],
  ])("%s", (_, change, body) => {
    expect(createBody(draft(change))).toEqual(body);
  });

  it("sends a local start as the same instant in UTC with milliseconds", () => {
    const sent = createBody(draft({ name: "Gig", startDate: "2026-03-30T19:00" })).startDate ?? "";
    expect(sent).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:00\.000Z$/);
    expect(new Date(sent).getTime()).toBe(new Date(2026, 2, 30, 19, 0).getTime());
  });
});

describe("what the wizard lets through", () => {
  it.each<[string, Partial<EventDraft>, boolean, boolean]>([
    ["a name and a start", { name: "Gig", startDate: "2026-03-30T19:00" }, false, true],
    ["a name of blanks only", { name: "   ", startDate: "2026-03-30T19:00" }, false, false],
    ["no start", { name: "Gig" }, false, false],
    [
      "an end after the start",
      { name: "Gig", startDate: "2026-03-30T19:00", endDate: "2026-03-30T19:01" },
      false,
      true,
    ],
    ["an end at the start", { name: "Gig", startDate: "2026-03-30T19:00", endDate: "2026-03-30T19:00" }, false, true],
    [
      "an end before the start",
      { name: "Gig", startDate: "2026-03-30T19:00", endDate: "2026-03-30T18:59" },
      true,
      false,
    ],
    [
      "an end on an earlier day",
      { name: "Gig", startDate: "2026-03-30T19:00", endDate: "2026-03-29T23:00" },
      true,
      false,
    ],
  ])("%s", (_, change, endsEarly, submittable) => {
    expect(endsBeforeStart(draft(change))).toBe(endsEarly);
    expect(canSubmit(draft(change))).toBe(submittable);
  });
});
