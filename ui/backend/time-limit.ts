/** An abort signal that fires after a fixed time unless stopped first. */
export interface TimeLimit {
  readonly signal: AbortSignal;
  stop(): void;
}

export function startTimeLimit(milliseconds: number): TimeLimit {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), milliseconds);
  return { signal: controller.signal, stop: () => clearTimeout(timer) };
}
