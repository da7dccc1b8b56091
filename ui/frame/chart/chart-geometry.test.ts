import { describe, expect, it } from "vitest";
import { labelIndices, pointRange, valueBounds } from "./chart-geometry";

describe("the chart geometry", () => {
  it.each([
    [0, 640, []],
    [1, 640, [0]],
    [7, 640, [0, 1, 2, 3, 4, 5, 6]],
    [30, 640, [0, 3, 6, 9, 12, 15, 18, 21, 24, 27]],
    [365, 640, Array.from({ length: 10 }, (_, index) => index * 37)],
    [5, 10, [0]],
  ])("labels %d points on %d pixels at %j", (points, width, indices) => {
    expect(labelIndices(points, width)).toEqual(indices);
  });

  it.each([
    [null, null, [0, 1]],
    [0, 0, [0, 1]],
    [3, 12, [0, 12]],
    [-4, 6, [-4, 6]],
    [-5, -2, [-5, 0]],
  ])("gives values from %j to %j the range %j, from 0 up", (min, max, bounds) => {
    expect(valueBounds(min, max)).toEqual(bounds);
  });

  it("centres a single point and spans several edge to edge", () => {
    expect(pointRange(1)).toEqual([-1, 1]);
    expect(pointRange(4)).toEqual([0, 3]);
  });
});
