import { useRef, useState } from "react";
import { useLater } from "../use-later";
import { CodeStep } from "./code-step";
import { fadeOut } from "./motion";
import { PhoneStep } from "./phone-step";
import { SUCCESS_PAUSE_MS } from "./step-timing";

type Step = "phone" | "otp";

/** The old step fades out over this long before the new one enters. */
const STEP_EXIT_MS = 700;

export interface SignInScreenProps {
  /** Called with the access and refresh token the moment a code is accepted, to keep the session. */
  onVerified: (accessToken: string, refreshToken: string) => Promise<void>;
  /** Called once the success has shown for its pause and the keeping has ended. */
  onSignIn: () => void;
  /** Called when a code has been sent: the person is about to sign in. */
  onCodeRequested?: () => void;
}

export function SignInScreen({ onVerified, onSignIn, onCodeRequested }: SignInScreenProps) {
  const [step, setStep] = useState<Step>("phone");
  const [leaving, setLeaving] = useState(false);
  const [phoneNumber, setPhoneNumber] = useState("");
  const shown = useRef<HTMLDivElement>(null);
  const later = useLater();

  // The session is kept (a round trip to the system keyring) while the success shows, so the frame
  // follows the pause at once. A session the keyring failed to keep still works until the app
  // closes.
  function verified(accessToken: string, refreshToken: string) {
    const kept = onVerified(accessToken, refreshToken).catch(() => undefined);
    later(() => void kept.then(onSignIn), SUCCESS_PAUSE_MS);
  }

  function moveTo(next: Step) {
    if (leaving) return;
    setLeaving(true);
    fadeOut(shown.current, STEP_EXIT_MS);
    later(() => {
      setStep(next);
      setLeaving(false);
    }, STEP_EXIT_MS);
  }

  return (
    <div className="relative flex h-full items-center justify-center overflow-hidden bg-black">
      <div
        aria-hidden="true"
        className="pointer-events-none absolute top-1/2 left-1/2 size-[640px] -translate-x-[70%] -translate-y-[60%]"
      >
        <div className="size-full animate-sign-in-glow rounded-full sign-in-light" />
      </div>
      <div
        aria-hidden="true"
        className="pointer-events-none absolute top-1/2 left-1/2 size-[560px] -translate-x-[25%] -translate-y-[35%]"
      >
        <div className="size-full animate-sign-in-glow-slow rounded-full sign-in-light-dim" />
      </div>
      <div className="relative h-full w-full animate-sign-in-card overflow-y-auto bg-sign-in-card px-8 py-10 backdrop-blur-3xl sm:h-auto sm:max-w-[420px] sm:rounded-[28px] sm:border sm:border-white/10">
        <div
          key={step}
          ref={shown}
          className={`animate-sign-in-step ${leaving ? "pointer-events-none" : ""}`}
          data-step={step}
        >
          {step === "phone" ? (
            <PhoneStep
              onSuccess={(number) => {
                setPhoneNumber(number);
                onCodeRequested?.();
                moveTo("otp");
              }}
            />
          ) : (
            <CodeStep phoneNumber={phoneNumber} onSuccess={verified} onBack={() => moveTo("phone")} />
          )}
        </div>
      </div>
    </div>
  );
}
