import { ArrowLeft } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { ClipboardEvent, CSSProperties, KeyboardEvent } from "react";
import { authApi } from "../../backend/index";
import { errorMessageOf } from "../error-message";
import { Spinner } from "../spinner";
import { useCountdown } from "../use-countdown";
import { useFocusAfter } from "../use-focus-after";
import { useLater } from "../use-later";
import { shake } from "./motion";
import { maskPhoneNumber } from "./phone-number";
import { StepItem } from "./step-item";
import { StepLogo } from "./step-logo";
import { STEP_FOCUS_DELAY_MS } from "./step-timing";

const CODE_LENGTH = 6;
const EMPTY_CODE: readonly string[] = Array.from({ length: CODE_LENGTH }, () => "");
/** The server lets a number ask again after half a minute. */
const RESEND_WAIT_SECONDS = 30;
/** How long a failed code's message and red border stay. */
const ERROR_SHOWN_MS = 700;
/** After a wrong code the focus returns to the first box once the shake has mostly played. */
const REFOCUS_AFTER_ERROR_MS = 600;
const BOUNCE_STAGGER_MS = 80;

export interface CodeStepProps {
  phoneNumber: string;
  /** Called with the tokens the moment the code is accepted, as the step shows its success. */
  onSuccess: (accessToken: string, refreshToken: string) => void;
  onBack: () => void;
}

export function CodeStep({ phoneNumber, onSuccess, onBack }: CodeStepProps) {
  const [boxes, setBoxes] = useState<readonly string[]>(EMPTY_CODE);
  const [verifying, setVerifying] = useState(false);
  const [verified, setVerified] = useState(false);
  const [resending, setResending] = useState(false);
  const [error, setError] = useState("");
  const [resendIn, startResendCountdown] = useCountdown(RESEND_WAIT_SECONDS);
  // Refs as well as state: a paste and the last digit can both ask to verify before a re-render.
  const busy = useRef(false);
  const done = useRef(false);
  const row = useRef<HTMLDivElement>(null);
  const boxRefs = useRef<Array<HTMLInputElement | null>>([]);
  const later = useLater();
  const firstBox = useRef<HTMLInputElement | null>(null);
  useFocusAfter(firstBox, STEP_FOCUS_DELAY_MS);

  useEffect(() => {
    if (error === "") return;
    shake(row.current);
    // Hiding the message also lets the same message, coming again, shake the boxes again.
    const timer = setTimeout(() => setError(""), ERROR_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [error]);

  const focusBox = (index: number) => boxRefs.current[index]?.focus();

  async function verify(code: string) {
    if (busy.current || done.current) return;
    busy.current = true;
    setVerifying(true);
    setError("");
    try {
      const answer = await authApi.verifyOtp(phoneNumber, code);
      done.current = true;
      setVerified(true);
      onSuccess(answer?.accessToken ?? "", answer?.refreshToken ?? "");
    } catch (failure) {
      setError(errorMessageOf(failure) || "Invalid code. Please try again.");
      setBoxes(EMPTY_CODE);
      later(() => focusBox(0), REFOCUS_AFTER_ERROR_MS);
    } finally {
      busy.current = false;
      setVerifying(false);
    }
  }

  function change(index: number, value: string) {
    if (!/^\d?$/.test(value)) return;
    const next = boxes.map((digit, at) => (at === index ? value : digit));
    setBoxes(next);
    setError("");
    if (value !== "" && index < CODE_LENGTH - 1) focusBox(index + 1);
    if (next.every((digit) => digit !== "")) void verify(next.join(""));
  }

  function keyDown(index: number, event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== "Backspace" || index === 0 || boxes[index] !== "") return;
    event.preventDefault();
    focusBox(index - 1);
  }

  function paste(event: ClipboardEvent) {
    event.preventDefault();
    const digits = event.clipboardData.getData("text").replace(/\D/g, "").slice(0, CODE_LENGTH);
    if (digits.length !== CODE_LENGTH || busy.current || done.current) return;
    setBoxes([...digits]);
    setError("");
    focusBox(CODE_LENGTH - 1);
    void verify(digits);
  }

  async function resend() {
    setError("");
    setResending(true);
    try {
      await authApi.requestOtp(phoneNumber);
      setBoxes(EMPTY_CODE);
      startResendCountdown(RESEND_WAIT_SECONDS);
    } catch (failure) {
      setError(errorMessageOf(failure) || "Failed to resend");
    } finally {
      setResending(false);
    }
  }

  const boxesDisabled = verifying || verified;
  let boxBorder = "border-white/10 focus:border-brand";
  if (verified) boxBorder = "border-emerald-500 text-emerald-300 animate-sign-in-bounce";
  else if (error !== "") boxBorder = "border-red-500";

  return (
    <div className="relative flex flex-col gap-5">
      <button
        type="button"
        aria-label="Back"
        onClick={onBack}
        className="absolute -top-2 -left-2 z-10 flex size-9 items-center justify-center rounded-full text-slate-400 hover:bg-white/10 hover:text-white"
      >
        <ArrowLeft size={18} />
      </button>
      <StepItem delay={0.3}>
        <StepLogo />
      </StepItem>
      <StepItem delay={0.4} className="text-center">
        <h1 className="text-2xl font-semibold tracking-tight text-white">Enter Verification Code</h1>
        <p className="mt-1.5 text-sm text-slate-400">We sent a 6-digit code to {maskPhoneNumber(phoneNumber)}</p>
      </StepItem>
      <StepItem delay={0.55}>
        <div
          ref={row}
          role="group"
          aria-label="Verification code"
          onPaste={paste}
          className="flex justify-center gap-2"
        >
          {boxes.map((digit, index) => (
            <input
              key={index}
              ref={(element) => {
                boxRefs.current[index] = element;
                if (index === 0) firstBox.current = element;
              }}
              aria-label={`Digit ${index + 1}`}
              inputMode="numeric"
              autoComplete={index === 0 ? "one-time-code" : "off"}
              maxLength={1}
              value={digit}
              disabled={boxesDisabled}
              onChange={(event) => change(index, event.target.value)}
              onKeyDown={(event) => keyDown(index, event)}
              style={{ "--bounce-delay": `${index * BOUNCE_STAGGER_MS}ms` } as CSSProperties}
              className={`size-12 rounded-xl border bg-white/5 text-center text-xl font-semibold text-white transition-colors focus:outline-none disabled:opacity-70 ${boxBorder}`}
            />
          ))}
        </div>
      </StepItem>
      <StepItem delay={0.7} className="min-h-5 text-center text-sm">
        {verified && <p className="text-emerald-400">Verified successfully!</p>}
        {verifying && !verified && (
          <p className="flex items-center justify-center gap-2 text-slate-400">
            <Spinner size={14} /> Verifying...
          </p>
        )}
        {error !== "" && (
          <p role="alert" className="text-red-400">
            {error}
          </p>
        )}
      </StepItem>
      <StepItem delay={0.85} className="text-center text-sm text-slate-500">
        Didn't receive a code?{" "}
        {resendIn > 0 ? (
          <span>Resend in {resendIn}s</span>
        ) : (
          <button
            type="button"
            disabled={resending}
            onClick={() => void resend()}
            className="font-medium text-brand hover:underline disabled:opacity-50"
          >
            {resending ? "Sending..." : "Resend"}
          </button>
        )}
      </StepItem>
    </div>
  );
}
