/** The logo at the top of both sign-in steps. */
export function StepLogo() {
  return (
    <img src="/images/tavelo-logo.png" alt="Tavelo" width={48} height={48} className="mx-auto size-12 rounded-xl" />
  );
}
