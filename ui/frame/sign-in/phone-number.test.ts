import { describe, expect, it } from "vitest";
import { countryCodes } from "./country-codes";
import type { Country } from "./country-codes";
import {
  fullPhoneNumber,
  groupDigits,
  groupedLengthFor,
  isComplete,
  maskPhoneNumber,
  nationalDigits,
} from "./phone-number";

const byLabel = (label: string): Country => {
  const found = countryCodes.find((country) => country.label === label);
  if (found === undefined) throw new Error(`no country ${label}`);
  return found;
};

describe("country list", () => {
  it("offers the sixteen countries in order, US first, with flags from their ISO letters", () => {
    expect(countryCodes.map((country) => country.label).join(" ")).toBe(
      "US CA UK IN AU DE FR JP CN BR KR RU ES IT IL UA",
    );
    expect(byLabel("UK").flag).toBe("\u{1F1EC}\u{1F1E7}");
    expect(byLabel("US").flag).toBe("\u{1F1FA}\u{1F1F8}");
  });
});

describe("number entry", () => {
  it.each([
    ["", ""],
    ["555", "555"],
    ["5550", "555 0"],
    ["555010", "555 010"],
    ["5550100", "555 010-0"],
    ["5550100123", "555 010-0123"],
    ["13800138000", "138 001-38000"],
  ])("groups %s as %s", (digits, grouped) => {
    expect(groupDigits(digits)).toBe(grouped);
  });

  it.each([
    ["US", "(555) 010-0123 99", "5550100123", 12],
    ["CN", "138 0013 8000 7", "13800138000", 13],
    ["FR", "06 12 34 56 78 9", "0612345678", 12],
  ])("%s keeps the digits of %s up to its limit", (label, typed, digits, fieldLength) => {
    expect(nationalDigits(typed, byLabel(label))).toBe(digits);
    expect(groupedLengthFor(byLabel(label))).toBe(fieldLength);
  });

  it.each([
    ["US", "555010012", false],
    ["US", "5550100123", true],
    ["FR", "612345678", true],
    ["CN", "1380013800", false],
    ["CN", "13800138000", true],
  ])("with %s, %s is complete: %s", (label, digits, complete) => {
    expect(isComplete(digits, byLabel(label))).toBe(complete);
  });

  it.each([
    ["US", "5550100123", "+15550100123"],
    ["FR", "0612345678", "+33612345678"],
    ["IN", "0612345678", "+910612345678"],
    ["UA", "0501234567", "+380501234567"],
    ["UK", "07700900123", "+447700900123"],
    ["FR", "0012345678", "+33012345678"],
  ])("with %s, %s is sent as %s", (label, digits, full) => {
    expect(fullPhoneNumber(digits, byLabel(label))).toBe(full);
  });
});

describe("maskPhoneNumber", () => {
  it.each([
    ["+15550100123", "+155****0123"],
    ["+12345", "+12345"],
    ["+123456", "+12****3456"],
    ["+1234567", "+123****4567"],
    ["+4479460958", "+447****0958"],
    ["", ""],
  ])("%s shows as %s", (phone, masked) => {
    expect(maskPhoneNumber(phone)).toBe(masked);
  });
});
