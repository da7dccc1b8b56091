/**
 * Cache keys are built here, never written out: a family names one kind of cached answer, and its
 * keys are that name followed by whatever picks one answer of the kind. A query and every
 * invalidation after a change take their keys from the same family, so they cannot drift apart.
 */
export interface KeyFamily<Parts extends readonly unknown[]> {
  /** Every cached answer of the kind, for invalidating them all at once. */
  readonly all: readonly [string];
  /** The key of one answer. */
  of(...parts: Parts): readonly [string, ...Parts];
}

export function keyFamily<Parts extends readonly unknown[] = []>(name: string): KeyFamily<Parts> {
  return { all: [name], of: (...parts) => [name, ...parts] };
}
