/** Rules of the sign-in phone number: what may be typed, how it reads, and what is sent. */
import { trunkZeroCodes } from "./country-codes";
import type { Country } from "./country-codes";

/** Most national numbers fit in ten digits; a country that needs more raises its own limit. */
const BASE_DIGIT_LIMIT = 10;

export const digitLimitFor = (country: Country) => Math.max(BASE_DIGIT_LIMIT, country.digits);

/** The digits of a typed text, at most the country's limit. */
export function nationalDigits(text: string, country: Country): string {
  return text.replace(/\D/g, "").slice(0, digitLimitFor(country));
}

/** "555", "555 010", "555 010-0123". */
export function groupDigits(digits: string): string {
  if (digits.length <= 3) return digits;
  if (digits.length <= 6) return `${digits.slice(0, 3)} ${digits.slice(3)}`;
  return `${digits.slice(0, 3)} ${digits.slice(3, 6)}-${digits.slice(6)}`;
}

/** The field's character limit: the grouped form of the longest number the country allows. */
export const groupedLengthFor = (country: Country) => groupDigits("0".repeat(digitLimitFor(country))).length;

export const isComplete = (digits: string, country: Country) => digits.length >= country.digits;

/** The number as sent: dialling code and national digits, a trunk zero dropped where it is one. */
export function fullPhoneNumber(digits: string, country: Country): string {
  const national = trunkZeroCodes.has(country.code) && digits.startsWith("0") ? digits.slice(1) : digits;
  return country.code + national;
}

const MASK_VISIBLE_END = 4;
const MASK_VISIBLE_START = 4;
const MASK_SHOWN_WHOLE = 6;

/** "+1555****0123": enough to recognise the number on a shared screen, not to read it off. */
export function maskPhoneNumber(phone: string): string {
  if (phone.length <= MASK_SHOWN_WHOLE) return phone;
  const start = Math.min(MASK_VISIBLE_START, phone.length - MASK_VISIBLE_END);
  return `${phone.slice(0, start)}****${phone.slice(-MASK_VISIBLE_END)}`;
}
