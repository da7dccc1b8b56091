/** A one-line grey message where a list or view has nothing to show. */
export function MessageBlock({ message }: { message: string }) {
  return <div className="flex h-48 items-center justify-center text-sm text-faint">{message}</div>;
}
