/** The countries offered at sign-in, in the order shown; the first is the default. */

export interface Country {
  label: string;
  /** Dialling code with its "+". */
  code: string;
  /** Emoji flag: the two regional indicator symbols of the ISO letters. */
  flag: string;
  /** National digits that make a number complete enough to send. */
  digits: number;
}

const REGIONAL_INDICATOR_A = 0x1f1e6;

function flagOf(isoLetters: string): string {
  return String.fromCodePoint(...[...isoLetters].map((letter) => REGIONAL_INDICATOR_A + letter.charCodeAt(0) - 65));
}

const country = (label: string, code: string, iso: string, digits: number): Country => ({
  label,
  code,
  flag: flagOf(iso),
  digits,
});

export const countryCodes: readonly Country[] = [
  country("US", "+1", "US", 10),
  country("CA", "+1", "CA", 10),
  country("UK", "+44", "GB", 10),
  country("IN", "+91", "IN", 10),
  country("AU", "+61", "AU", 9),
  country("DE", "+49", "DE", 10),
  country("FR", "+33", "FR", 9),
  country("JP", "+81", "JP", 10),
  country("CN", "+86", "CN", 11),
  country("BR", "+55", "BR", 11),
  country("KR", "+82", "KR", 9),
  country("RU", "+7", "RU", 10),
  country("ES", "+34", "ES", 9),
  country("IT", "+39", "IT", 10),
  country("IL", "+972", "IL", 9),
  country("UA", "+380", "UA", 9),
];

// The table is a literal; its first row always exists.
export const defaultCountry: Country = countryCodes[0]!;

/** Dialling codes whose national numbers may be typed with a leading trunk zero. */
export const trunkZeroCodes: ReadonlySet<string> = new Set([
  "+380",
  "+44",
  "+49",
  "+33",
  "+39",
  "+34",
  "+81",
  "+82",
  "+61",
  "+55",
  "+972",
]);

/** Two countries share "+1", so a country is the pair of label and code. */
export const sameCountry = (a: Country, b: Country) => a.label === b.label && a.code === b.code;
