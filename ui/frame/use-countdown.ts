import { useEffect, useState } from "react";
import { SECOND_MS } from "./durations";

const TICK_MS = SECOND_MS;

/** Whole seconds that drop by one every second down to 0; `start` sets a new value. */
export function useCountdown(initial = 0): [number, (seconds: number) => void] {
  const [seconds, setSeconds] = useState(initial);
  const running = seconds > 0;
  useEffect(() => {
    if (!running) return;
    // One interval for the whole run, so a slow render never stretches a second.
    const timer = setInterval(() => setSeconds((left) => Math.max(0, left - 1)), TICK_MS);
    return () => clearInterval(timer);
  }, [running]);
  return [seconds, setSeconds];
}
