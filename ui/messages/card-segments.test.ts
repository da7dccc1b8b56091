import { describe, expect, it } from "vitest";
import { cardSegments, hasCardToken } from "./card-segments";

describe("concierge text segments", () => {
  it.each([
    [
      "Tonight: [EVENT:12] and [VENUE:3]",
      [
        { type: "text", value: "Tonight:" },
        { type: "event", value: "12" },
        { type: "text", value: "and" },
        { type: "venue", value: "3" },
      ],
    ],
    ["[USER:7]", [{ type: "user", value: "7" }]],
    ["[event:12] stays", [{ type: "text", value: "[event:12] stays" }]],
    ["[EVENT:x] [EVENT:]", [{ type: "text", value: "[EVENT:x] [EVENT:]" }]],
  ])("cuts %j", (text, segments) => {
    expect(cardSegments(text)).toEqual(segments);
  });

  it("finds tokens only in upper case with digits", () => {
    expect(hasCardToken("see [VENUE:3]")).toBe(true);
    expect(hasCardToken("see [venue:3]")).toBe(false);
    expect(hasCardToken("see [VENUE:3a]")).toBe(false);
  });
});
