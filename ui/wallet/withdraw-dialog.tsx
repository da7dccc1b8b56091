/** Asks how much of the available balance to pay out, and shows where the payout goes. */
import { useMutation, useQuery } from "@tanstack/react-query";
import { CreditCard, Landmark } from "lucide-react";
import { useState } from "react";
import { formatCents } from "../frame/format";
import { errorMessageOf } from "../frame/error-message";
import { Modal } from "../frame/modal";
import { destinationLabel, newIdempotencyKey, payoutCents } from "./payout-amount";
import { createPayoutMutation, externalAccountsQuery } from "./wallet-queries";

export interface WithdrawDialogProps {
  availableCents: number;
  onClose: () => void;
}

function Destinations() {
  const { data } = useQuery(externalAccountsQuery);
  const accounts = data?.data ?? [];
  if (accounts.length === 0) return null;
  return (
    <section aria-labelledby="withdraw-destination-title" className="flex flex-col gap-2">
      <h3 id="withdraw-destination-title" className="text-xs font-medium text-quiet">
        Destination
      </h3>
      <ul className="flex flex-col gap-2">
        {accounts.map((account, index) => {
          const Icon = account.object === "bank_account" ? Landmark : CreditCard;
          return (
            <li
              key={account.id ?? `account-${index}`}
              className="flex items-center gap-3 rounded-lg border border-white/10 bg-white/[0.03] px-3 py-2 text-sm text-white"
            >
              <Icon size={16} aria-hidden="true" className="text-quiet" />
              <span className="flex-1">{destinationLabel(account.bank_name, account.brand, account.last4)}</span>
              {account.default_for_currency === true && <span className="text-xs text-quiet">Default</span>}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

export function WithdrawDialog({ availableCents, onClose }: WithdrawDialogProps) {
  const [amount, setAmount] = useState("");
  const [failure, setFailure] = useState("");
  // The key of the amount last sent: a retry of that amount is the same request to the server.
  const [attempt, setAttempt] = useState<{ cents: number; key: string } | null>(null);
  const payout = useMutation(createPayoutMutation);

  const close = () => {
    setAmount("");
    onClose();
  };

  const withdraw = () => {
    const cents = payoutCents(amount, availableCents);
    if (cents === null || payout.isPending) return;
    const key = attempt?.cents === cents ? attempt.key : newIdempotencyKey();
    setAttempt({ cents, key });
    setFailure("");
    payout.mutate(
      { amountCents: cents, idempotencyKey: key },
      {
        onSuccess: () => {
          setAttempt(null);
          close();
        },
        onError: (reason) => {
          console.error("Payout failed:", reason);
          setFailure(errorMessageOf(reason) || "The payout could not be requested; try again.");
        },
      },
    );
  };

  return (
    <Modal labelledBy="withdraw-title" onClose={close} panelClassName="max-w-md gap-4 p-6">
      <div>
        <h2 id="withdraw-title" className="text-lg font-semibold text-white">
          Withdraw Funds
        </h2>
        <p className="text-sm text-quiet">Available: {formatCents(availableCents)}</p>
      </div>
      <Destinations />
      <label className="flex flex-col gap-1 text-xs font-medium text-quiet">
        Amount ($)
        <input
          type="number"
          step="0.01"
          min="1.00"
          max={(availableCents / 100).toFixed(2)}
          placeholder="0.00"
          value={amount}
          onChange={(change) => setAmount(change.target.value)}
          className="rounded-lg border border-white/10 bg-white/[0.03] px-3 py-2 text-sm text-white placeholder:text-quiet focus:border-white/25 focus:outline-none"
        />
      </label>
      {failure !== "" && (
        <p role="alert" className="text-sm text-red-400">
          {failure}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" onClick={close} className="rounded-lg px-4 py-2 text-sm text-body hover:bg-white/[0.06]">
          Cancel
        </button>
        <button
          type="button"
          disabled={payout.isPending || amount === ""}
          onClick={withdraw}
          className="rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-500 disabled:opacity-40"
        >
          {payout.isPending ? "Processing..." : "Withdraw"}
        </button>
      </div>
    </Modal>
  );
}
