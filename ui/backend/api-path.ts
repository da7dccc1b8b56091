/** Builders for backend paths; the catalogue is the only place that writes them. */

export type PathValue = string | number | boolean;

/**
 * Tagged template for a path: every inserted value is percent-encoded as a URI component, so a
 * value can never add a segment, a query parameter or a fragment to the path it is put into.
 */
export function apiPath(literals: TemplateStringsArray, ...values: PathValue[]): string {
  let path = literals[0] ?? "";
  values.forEach((value, index) => {
    path += encodeURIComponent(String(value)) + (literals[index + 1] ?? "");
  });
  return path;
}

/** A query parameter that is written only when it has a value. */
export type FormParameter = readonly [name: string, value: string | number | undefined];

/**
 * Joins the parameters that have a value (a number other than 0, non-empty text) as an
 * application/x-www-form-urlencoded query, in the given order; a space becomes "+".
 */
export function formQuery(parameters: readonly FormParameter[]): string {
  const query = new URLSearchParams();
  for (const [name, value] of parameters) {
    if (value === undefined || value === 0 || value === "") continue;
    query.append(name, String(value));
  }
  return query.toString();
}
