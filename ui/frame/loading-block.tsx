/** Stands in for a list while it loads. */
export function LoadingBlock() {
  return (
    <div role="status" aria-label="Loading" className="flex h-48 items-center justify-center">
      <div className="size-6 animate-spin rounded-full border-2 border-brand border-t-transparent" />
    </div>
  );
}
