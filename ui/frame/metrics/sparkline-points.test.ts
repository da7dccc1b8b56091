import { describe, expect, it } from "vitest";
import { sparklinePoints } from "./sparkline-points";

describe("the sparkline points", () => {
  it.each([
    ["a rising series over the full band", [0, 5, 10], "0,12 20,7 40,2"],
    ["a flat series on the baseline", [7, 7, 7], "0,12 20,12 40,12"],
    ["a flat zero series on the baseline", [0, 0], "0,12 40,12"],
    ["values below 1 against a top of 1", [0, 0.5], "0,12 40,7"],
    ["values below 1 from their own minimum", [0.2, 0.6], "0,12 40,7"],
    ["a falling series", [10, 0], "0,2 40,12"],
    ["negative values up to the top of 1", [-1, 1], "0,12 40,2"],
  ])("put %s at %s", (_case, values, points) => {
    expect(sparklinePoints(values)).toBe(points);
  });

  it.each([[[]], [[5]]])("draw nothing for %j", (values) => {
    expect(sparklinePoints(values)).toBe("");
  });
});
