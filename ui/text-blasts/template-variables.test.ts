import { describe, expect, it } from "vitest";
import { MESSAGE_LIMIT, TEMPLATE_VARIABLES, appendVariable, hasVariable, samplePreview } from "./template-variables";

const [firstName, , , eventDate] = TEMPLATE_VARIABLES;

describe("template variables", () => {
  it.each([
    ["Hi {first_name}, see you at {event_name} on {event_date}", "Hi Alex, see you at Summer Party on Mar 30, 2026"],
    ["{last_name} {last_name}", "Johnson Johnson"],
    ["No variables here", "No variables here"],
  ])("previews %s as %s", (message, preview) => {
    expect(samplePreview(message)).toBe(preview);
  });

  it.each([
    ["Hi {first_name}", true],
    ["Hi {First_Name}", false],
    ["Hi {first name}", false],
    ["Hi first_name", false],
  ])("finds a variable in %s: %s", (message, found) => {
    expect(hasVariable(message)).toBe(found);
  });

  it("appends a chip's variable at the end without a space, as often as clicked", () => {
    if (eventDate === undefined || firstName === undefined) throw new Error("variables missing");
    expect(appendVariable(appendVariable("See you", eventDate), eventDate)).toBe("See you{event_date}{event_date}");
  });

  it("keeps a text at the limit as it is rather than pass it", () => {
    if (firstName === undefined) throw new Error("variables missing");
    const full = "a".repeat(MESSAGE_LIMIT - 5);
    expect(appendVariable(full, firstName)).toBe(full);
  });
});
