/** The text area and send button under the chat. */
import { SendHorizontal } from "lucide-react";
import { useLayoutEffect, useRef } from "react";
import type { KeyboardEvent } from "react";

/** The area grows with its text up to this height, then scrolls. */
const MAX_COMPOSER_PX = 128;
const MIN_COMPOSER_PX = 40;

interface ComposerProps {
  draft: string;
  onDraft: (text: string) => void;
  onSend: () => void;
  sending: boolean;
  failure: string | null;
}

export function Composer({ draft, onDraft, onSend, sending, failure }: ComposerProps) {
  const area = useRef<HTMLTextAreaElement | null>(null);
  // Measured after every change of the text, so the area also shrinks back to one row once cleared.
  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    element.style.height = "auto";
    element.style.height = `${Math.max(MIN_COMPOSER_PX, Math.min(element.scrollHeight, MAX_COMPOSER_PX))}px`;
  }, [draft]);
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      onSend();
    }
  };
  return (
    <div className="border-t border-white/10 p-3">
      {failure ? (
        <p role="alert" className="mb-2 text-xs text-red-400">
          {failure}
        </p>
      ) : null}
      <div className="flex items-end gap-2">
        <textarea
          ref={area}
          rows={1}
          value={draft}
          onChange={(event) => onDraft(event.target.value)}
          onKeyDown={onKeyDown}
          placeholder="Type a message..."
          aria-label="Message"
          className="min-h-10 flex-1 resize-none overflow-y-auto rounded-xl border border-white/10 bg-white/5 px-3 py-2 text-sm text-white outline-none placeholder:text-slate-400 focus:border-white/25"
          style={{ maxHeight: MAX_COMPOSER_PX }}
        />
        <button
          type="button"
          aria-label="Send"
          disabled={draft.trim() === "" || sending}
          onClick={onSend}
          className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-brand text-black hover:bg-brand-soft disabled:bg-white/10 disabled:text-slate-400"
        >
          <SendHorizontal size={18} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
