import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { badgePalette } from "../frame/badges";
import { EventCard } from "./event-card";

afterEach(cleanup);

const BASE = { id: 1, name: "Harbour Night", startDate: "2026-03-30T20:00:00Z", status: "published" };

describe("the event card", () => {
  it.each([
    ["a capacity of 0", { attendeeCount: 12, maxCapacity: 0 }, "12 attendees"],
    ["no attendee count", {}, "0 attendees"],
    ["a capacity", { attendeeCount: 2_500, maxCapacity: 10_000 }, "2.5K attendees / 10.0K"],
  ])("with %s reads %s", (_case, fields, line) => {
    render(<EventCard event={{ ...BASE, ...fields }} onSelect={() => undefined} />);
    expect(screen.getByText(line)).toBeDefined();
  });

  it("shows the dates as a span when the event has an end, and leaves out a missing location", () => {
    render(<EventCard event={{ ...BASE, endDate: "2026-04-02T02:00:00Z" }} onSelect={() => undefined} />);
    expect(screen.getByText("Mar 30 \u2013 Apr 2")).toBeDefined();
    expect(document.querySelectorAll("p")).toHaveLength(2);
  });

  it("puts a status the colour table lacks on the grey badge", () => {
    render(<EventCard event={{ ...BASE, status: "archived" }} onSelect={() => undefined} />);
    expect(screen.getByText("archived").style.color).toBe(badgePalette.grey.text);
  });

  it.each([
    [{}, null],
    [{ reviewState: "pending" }, null],
    [{ reviewState: "approved", reviewDecision: "approved" }, null],
    [{ status: "draft", reviewState: "rejected", reviewDecision: "rejected" }, "rejected"],
    [{ reviewState: "pending", reviewDecision: "rejected" }, "in review again"],
  ])("with the review %j marks the card %s", (fields, mark) => {
    render(<EventCard event={{ ...BASE, ...fields }} onSelect={() => undefined} />);
    const marks = ["rejected", "in review again"].filter((label) => screen.queryByText(label) !== null);
    expect(marks).toEqual(mark === null ? [] : [mark]);
  });

  it("prefers the flyer to the event image", () => {
    render(
      <EventCard
        event={{ ...BASE, imageUrl: "/image.png", flyer: { url: "/flyer.png" } }}
        onSelect={() => undefined}
      />,
    );
    expect(document.querySelector("img")?.getAttribute("src")).toBe("/flyer.png");
  });
});
