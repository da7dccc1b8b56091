import { describe, expect, it } from "vitest";
import { headingBefore, isEntryActive, navEntries } from "./sidebar-entries";

describe("the active sidebar entry", () => {
  const activeFor = (view: string) =>
    navEntries.filter((entry) => isEntryActive(entry.id, view)).map((entry) => entry.id);

  it.each([
    ["feed", []],
    ["settings", []],
    ["profile", []],
    ["dashboard", ["dashboard"]],
    ["wallet", ["wallet"]],
    ["notifications", ["notifications"]],
    ["my-events", ["my-events"]],
    ["event-overview", ["my-events"]],
    ["event-geofencing", ["my-events"]],
    ["event-unknown", ["my-events"]],
  ])("for the view %s is %j", (view, active) => {
    expect(activeFor(view)).toEqual(active);
  });
});

describe("section headings", () => {
  it("head Analytics with INSIGHTS and My Events with MANAGE, once each", () => {
    const headings = navEntries.map((entry, index) => [entry.label, headingBefore(navEntries, index)]);
    expect(headings.filter(([, heading]) => heading !== undefined)).toEqual([
      ["Analytics", "INSIGHTS"],
      ["My Events", "MANAGE"],
      ["Search", "SOCIAL"],
    ]);
  });

  it("are drawn before a first entry that has a section", () => {
    expect(headingBefore([{ ...navEntries[1]!, section: "X" }], 0)).toBe("X");
  });
});
