import { useRef, useState } from "react";
import type { FormEvent } from "react";
import { authApi } from "../../backend/index";
import { errorMessageOf } from "../error-message";
import { Spinner } from "../spinner";
import { useCountdown } from "../use-countdown";
import { useFocusAfter } from "../use-focus-after";
import { useLater } from "../use-later";
import { defaultCountry } from "./country-codes";
import { CountryPicker } from "./country-picker";
import { fullPhoneNumber, groupDigits, groupedLengthFor, isComplete, nationalDigits } from "./phone-number";
import { StepItem } from "./step-item";
import { StepLogo } from "./step-logo";
import { STEP_FOCUS_DELAY_MS, SUCCESS_PAUSE_MS } from "./step-timing";

/** The backend's throttling answers read like this; the user then waits a full minute. */
const THROTTLED = /too many|throttl/i;
const THROTTLE_WAIT_SECONDS = 60;

export function PhoneStep({ onSuccess }: { onSuccess: (phoneNumber: string) => void }) {
  const [digits, setDigits] = useState("");
  const [country, setCountry] = useState(defaultCountry);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [error, setError] = useState("");
  const [countdown, startCountdown] = useCountdown();
  // Guards against a second submit (Enter and a click) landing before the state has re-rendered.
  const inFlight = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  const later = useLater();
  useFocusAfter(field, STEP_FOCUS_DELAY_MS);

  const complete = isComplete(digits, country);
  const canSubmit = complete && !sending && countdown === 0 && !sent;

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!canSubmit || inFlight.current) return;
    const phoneNumber = fullPhoneNumber(digits, country);
    inFlight.current = true;
    setSending(true);
    setError("");
    try {
      await authApi.requestOtp(phoneNumber);
      setSent(true);
      later(() => onSuccess(phoneNumber), SUCCESS_PAUSE_MS);
    } catch (failure) {
      const message = errorMessageOf(failure);
      if (THROTTLED.test(message)) {
        setError(`Too many attempts. Please wait ${THROTTLE_WAIT_SECONDS} seconds.`);
        startCountdown(THROTTLE_WAIT_SECONDS);
      } else {
        setError(message === "" ? "Failed to send code" : message);
      }
    } finally {
      inFlight.current = false;
      setSending(false);
    }
  }

  let label = <>Continue</>;
  if (sending) {
    label = (
      <>
        <Spinner /> Sending...
      </>
    );
  } else if (countdown > 0) {
    label = <>Wait {countdown}s</>;
  }

  return (
    <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-5" noValidate>
      <StepItem delay={0.3}>
        <StepLogo />
      </StepItem>
      <StepItem delay={0.4} className="text-center">
        <h1 className="text-2xl font-semibold tracking-tight text-white">Login/Signup</h1>
        <p className="mt-1.5 text-sm text-slate-400">Enter your phone number to continue.</p>
      </StepItem>
      <StepItem delay={0.55}>
        <div className={`flex ${sent ? "animate-sign-in-bounce" : ""}`}>
          <CountryPicker selected={country} onSelect={setCountry} />
          <input
            ref={field}
            type="tel"
            inputMode="numeric"
            autoComplete="tel-national"
            placeholder="Phone Number"
            aria-label="Phone Number"
            value={groupDigits(digits)}
            maxLength={groupedLengthFor(country)}
            onChange={(event) => {
              setDigits(nationalDigits(event.target.value, country));
              setError("");
            }}
            className={`h-12 min-w-0 flex-1 rounded-r-xl border bg-white/5 px-4 text-base text-white placeholder:text-slate-500 focus:outline-none ${
              sent ? "border-emerald-500 text-emerald-300" : "border-white/10 focus:border-brand"
            }`}
          />
        </div>
        {error !== "" && (
          <p role="alert" className="mt-2 text-sm text-red-400">
            {error}
          </p>
        )}
      </StepItem>
      <StepItem delay={0.7}>
        <button
          type="submit"
          disabled={!canSubmit}
          className="flex h-12 w-full items-center justify-center gap-2 rounded-xl bg-brand text-sm font-semibold text-white transition-opacity hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-40"
        >
          {label}
        </button>
      </StepItem>
      <StepItem delay={0.85}>
        <p className="text-center text-xs leading-relaxed text-slate-500">
          By continuing, you agree to our Terms, Privacy Policy, and SMS consent. Msg &amp; data rates may apply.
        </p>
      </StepItem>
    </form>
  );
}
