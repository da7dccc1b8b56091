/** The interface's single top-level component. */
export function AppRoot() {
  return (
    <main className="flex h-full flex-col items-center justify-center gap-5 bg-black font-sans">
      <img src="/images/tavelo-logo.png" alt="" width={64} height={64} className="size-16 rounded-2xl" />
      <h1 className="text-2xl font-semibold tracking-tight text-slate-100">Tavelo Dashboard</h1>
    </main>
  );
}
