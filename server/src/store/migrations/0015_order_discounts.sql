-- Which promo code an order redeemed and what it took off the ticket price, so that the money an
-- order carries can always be traced back to the price and the discount.
ALTER TABLE orders ADD COLUMN promo_code_id BIGINT REFERENCES promo_codes (id) ON DELETE SET NULL;
ALTER TABLE orders ADD COLUMN discount_cents BIGINT NOT NULL DEFAULT 0;
